/*
 * Shows a short text in a dark rounded box near the bottom of its page and hides it after two
 * seconds. Both show calls go through present and differ in which timer does the clearing. An
 * event filter on the page repeats the placement when the page is resized.
 */
#include "ui/Toast.h"

#include "ui/Theme.h"

#include <QEvent>

Toast::Toast(QWidget* page) : QLabel(page) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(Theme::font(Theme::TextStyle::caption));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 170); color: white; "
                                 "border-radius: 8px; padding: 6px 12px; }"));
    hide();
    clearTimer_.setSingleShot(true);
    clearTimer_.setInterval(clearAfterMs);
    connect(&clearTimer_, &QTimer::timeout, this, [this] {
        clear();
        hide();
    });
    page->installEventFilter(this);
}

void Toast::showText(const QString& text) {
    present(text);
    clearTimer_.start();
}

void Toast::showTextClearedOnItsOwn(const QString& text) {
    // Ends a wait that showText began, which would otherwise clear this text early.
    clearTimer_.stop();
    present(text);
    QTimer::singleShot(clearAfterMs, this, [this] {
        clear();
        hide();
    });
}

void Toast::present(const QString& text) {
    setText(text);
    place();
    show();
    raise();
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QLabel::eventFilter(watched, event);
}

void Toast::place() {
    adjustSize();
    const QWidget* page = parentWidget();
    // Leaves at least 16 px on either side: on a 300 px page a long text gets 268 px.
    const int width = std::min(sizeHint().width(), page->width() - 32);
    resize(width, sizeHint().height());
    move((page->width() - width) / 2, page->height() - height() - 8);
}
