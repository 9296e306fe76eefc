#include "ui/KeyDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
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
    if (type == QEvent::KeyPress && swallowPress_ == key) {
        swallowPress_.reset();
        return true;
    }
    swallowPress_.reset();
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
