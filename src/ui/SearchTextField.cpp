#include "ui/SearchTextField.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QAction>
#include <QKeyEvent>

SearchTextField::SearchTextField(const QString& placeholder, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setAccessibleName(QStringLiteral("Search")); // the placeholder is only its description
    QFont font = this->font();
    font.setPixelSize(fontPixelSize);
    setFont(font);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setClearButtonEnabled(true);
    glass_ = addAction(Symbols::icon(QStringLiteral("magnifyingglass"), Theme::secondary(palette())),
                       QLineEdit::LeadingPosition);
    QAction* glass = glass_;
    glass->setProperty(Symbols::propertyName, QStringLiteral("magnifyingglass"));
    // The icon shows as a button of its own to a screen reader: named, and it leads to the field.
    glass->setText(QStringLiteral("Search"));
    connect(glass, &QAction::triggered, this, [this] { setFocus(Qt::OtherFocusReason); });
    if (auto* clear = findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(QStringLiteral("Clear Search"));
    }
    // Any text but the host's own is the user's: typed, or set from outside (a screen reader writes
    // through the accessible text, which edits nothing by keys).
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != boundText_) {
            boundText_ = text;
            emit boundTextEdited(text);
        }
    });
}

void SearchTextField::setBoundText(const QString& text) {
    boundText_ = text;
    if (this->text() != text) {
        setText(text);
    }
}

void SearchTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && glass_) {
        glass_->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), Theme::secondary(palette())));
    }
}

void SearchTextField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        clear(); // reported as an edit when there was text
        clearFocus();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit submitted();
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            emit stepRequested(event->key() == Qt::Key_Down ? 1 : -1);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
