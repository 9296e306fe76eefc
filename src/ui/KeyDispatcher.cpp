#include "ui/KeyDispatcher.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

KeyDispatcher& KeyDispatcher::shared() {
    static KeyDispatcher* dispatcher = new KeyDispatcher; // lives with the application
    return *dispatcher;
}

KeyDispatcher::KeyDispatcher() : QObject(QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(this);
}

void KeyDispatcher::registerHandler(Scope scope, QWidget* owner, Handler handler) {
    entries_.push_back({scope, owner, std::move(handler)});
}

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType()) {
        return false;
    }
    // A key the handlers leave alone reaches the filter again for each parent it propagates to;
    // they leave it alone there too. A handled key stops at once.
    const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
    switch (key.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false; // a modifier on its own is no window key
    default:
        break;
    }
    if (swallowPress_ == key) {
        if (type == QEvent::KeyPress) {
            swallowPress_.reset();
        } else {
            // A screen reader's bridge holds the key press and sends it again once the reader has
            // declined it, and Qt asks for an override again before that copy: still the one key.
            event->accept();
        }
        return true;
    }
    swallowPress_.reset();
    if (type == QEvent::ShortcutOverride && textInputKeeps(key)) {
        event->accept(); // no shortcut takes it; the key press goes to the field
        return false;
    }
    if (actionTakes(key) || !dispatch(key)) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Accepting keeps the key from shortcuts; the key press that follows is ours already.
        event->accept();
        swallowPress_ = key;
        return true;
    }
    return true;
}

bool KeyDispatcher::dispatch(QKeyCombination key) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.owner.isNull(); });
    for (Scope scope : {Scope::fullScreenView, Scope::window}) {
        for (const Entry& entry : std::vector<Entry>(entries_)) {
            if (entry.scope != scope || !entry.owner) {
                continue;
            }
            const bool inScope = scope == Scope::fullScreenView
                                     ? entry.owner->isVisible()
                                     : entry.owner->window() == QApplication::activeWindow();
            if (inScope && entry.handler(key)) {
                return true;
            }
        }
    }
    return false;
}

bool KeyDispatcher::actionTakes(QKeyCombination key) {
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        return false;
    }
    const QKeySequence pressed(key);
    QList<QAction*> actions = window->actions();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        actions += child->actions();
    }
    for (const QAction* action : actions) {
        if (!action->isEnabled()) {
            continue;
        }
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
                return true;
            }
        }
    }
    return false;
}

bool KeyDispatcher::isTextInput(const QWidget* widget) {
    if (!widget) {
        return false;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool KeyDispatcher::spaceActivates(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget);
}

bool KeyDispatcher::spaceIsFree() {
    const QWidget* focused = QApplication::focusWidget();
    if (!QApplication::activeWindow() || !focused) {
        return false;
    }
    // The text area of a scrolled text edit is its viewport's parent.
    const QWidget* owner = focused->parentWidget();
    return !isTextInput(focused) && !spaceActivates(focused) && !(owner && isTextInput(owner));
}

bool KeyDispatcher::textInputKeeps(QKeyCombination key) {
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::ControlModifier && modifiers != (Qt::ControlModifier | Qt::ShiftModifier)) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return isTextInput(QApplication::focusWidget());
    default:
        return false;
    }
}
