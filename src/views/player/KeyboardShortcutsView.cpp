/*
 * Shows a fixed table of shortcut texts as a scrolling dialog. The constructor stacks a header, a
 * divider and a scroll area, then turns each entry of sections() into a card through buildCard(),
 * so a new shortcut needs only a new table row. The cards are not kept in a member: cards() finds
 * them again in the widget tree by their type.
 */
#include "views/player/KeyboardShortcutsView.h"

#include "ui/CardFrame.h"
#include "ui/Divider.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The key text in a small rounded badge.
class KeyBadge : public QLabel {
public:
    explicit KeyBadge(const QString& text, QWidget* parent) : QLabel(text, parent) {
        // Plain text keeps Qt from guessing at markup in the key text.
        setTextFormat(Qt::PlainText);
        QFont font = Theme::font(Theme::TextStyle::caption, QFont::Medium);
        setFont(font);
        // The margins count towards the label's size hint, so the badge is 16 px wider and 6 px
        // taller than its text.
        setContentsMargins(8, 3, 8, 3);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::secondary(palette()), 0.15));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        // QLabel::paintEvent opens its own painter on this widget, and only one may be active at a
        // time. The badge is also painted first so that the text lands on top of it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of cards and rows on screen.
const QList<KeyboardShortcutsView::Section>& KeyboardShortcutsView::sections() {
    static const QList<Section> content = {
        {"Playback",
         {{"Play / Pause", "Space"},
          {"Next Track", "Ctrl + Right"},
          {"Previous Track", "Ctrl + Left"},
          {"Volume Up", "Ctrl + Up"},
          {"Volume Down", "Ctrl + Down"}}},
        {"Navigation",
         {{"Search", "Ctrl + F"},
          {"Go to Search Field", "Ctrl + L"},
          {"Next / Previous Area", "F6 / Shift + F6"},
          {"Back", "Alt + Left"},
          {"Toggle Queue", "Ctrl + Shift + U"},
          {"Settings", "Ctrl + ,"}}},
        {"Views",
         {{"Immersive Mode", "Ctrl + Shift + F"},
          {"Mini Player", "Ctrl + Shift + M"},
          {"Audio Effects", "Ctrl + Shift + E"}}},
        {"Immersive Mode",
         {{"Exit", "ESC"},
          {"Play / Pause", "Space"},
          {"Seek Forward 10s", "Right Arrow"},
          {"Seek Back 10s", "Left Arrow"}}},
        {"Library", {{"Show Shortcuts", "Ctrl + /"}}},
    };
    return content;
}

KeyboardShortcutsView::KeyboardShortcutsView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KeyboardShortcutsView"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // The size never follows the content; whatever does not fit is reached by scrolling.
    setFixedSize(sheetWidth, sheetHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new Divider(Qt::Horizontal, this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which lets the stretch in each row push its badge to
    // the right edge although horizontal scrolling is off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll_);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(20);
    for (const Section& section : sections()) {
        cards->addWidget(buildCard(section));
    }
    // Takes up spare height, so that a short list leaves space below the cards instead of pulling
    // them apart.
    cards->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);
}

// Also sets close_, which closeButton() returns, so that pointer is null until this has run.
QWidget* KeyboardShortcutsView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    auto* heading = new QLabel(title, header);
    heading->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    row->addWidget(heading);
    row->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    const int size = Theme::pixelSize(Theme::TextStyle::title2);
    close->setIconSize(QSize(size, size));
    Symbols::apply(close, QStringLiteral("xmark.circle.fill"), Theme::secondary(palette()));
    // The button ends the dialog as accepted, while Escape goes through QDialog's reject(); code
    // that looks at the result sees two different values.
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    close_ = close;
    return header;
}

// The card starts without a parent. The constructor's addWidget() gives it to the content widget,
// which then owns it; a caller that did not place it would have to delete it.
QWidget* KeyboardShortcutsView::buildCard(const Section& section) {
    auto* card = new CardFrame;
    // The first card becomes "card:Playback". Section titles must differ from one another for
    // these names to tell the cards apart.
    card->setObjectName(QStringLiteral("card:") + QString::fromUtf8(section.title));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(CardFrame::padding, CardFrame::padding, CardFrame::padding,
                               CardFrame::padding);
    column->setSpacing(8);
    auto* heading = new QLabel(QString::fromUtf8(section.title), card);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setFont(Theme::font(Theme::TextStyle::headline));
    heading->setContentsMargins(0, 0, 0, 2);
    column->addWidget(heading);
    for (const Shortcut& shortcut : section.rows) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("shortcutRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* action = new QLabel(QString::fromUtf8(shortcut.action), row);
        action->setObjectName(QStringLiteral("action"));
        action->setFont(Theme::font(Theme::TextStyle::subheadline));
        line->addWidget(action);
        line->addStretch(1);
        auto* keys = new KeyBadge(QString::fromUtf8(shortcut.keys), row);
        keys->setObjectName(QStringLiteral("keys"));
        line->addWidget(keys);
        column->addWidget(row);
    }
    return card;
}

// Searches all descendants, so a CardFrame put anywhere else in the dialog would be returned too.
QList<QWidget*> KeyboardShortcutsView::cards() const {
    QList<QWidget*> found;
    for (CardFrame* card : findChildren<CardFrame*>()) {
        found << card;
    }
    return found;
}
