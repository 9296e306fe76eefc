/*
 * Lays out the head of a page as a row: the picture at the top left, and beside it a column of
 * title, subtitle slot, info texts and action buttons. The buttons are built from one static
 * table, and their clicks leave the widget as a single signal carrying the action, so the owner
 * decides what playing or queueing means. Title, subtitle and info texts can be set at any time
 * after construction, since the constructor creates their places empty.
 */
#include "views/browse/DetailHeader.h"

#include "ui/FlowLayout.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/browse/HeaderPicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ButtonSpec {
    DetailHeader::Action action;
    const char* title;
    const char* symbol;
    bool prominent;
};

// Must stay in the order of DetailHeader::Action: buttons are created in table order and button()
// uses the enum value as the index. Action::addToQueue is 2, for example, and finds the third
// entry.
constexpr ButtonSpec buttonSpecs[] = {
    {DetailHeader::Action::play, "Play", "play.fill", true},
    {DetailHeader::Action::shuffle, "Shuffle", "shuffle", false},
    {DetailHeader::Action::addToQueue, "Add to Queue", "plus.circle", false},
    {DetailHeader::Action::playNext, "Play Next", "text.insert", false},
};

// The symbol and the title at 14 px, the title semibold, padded 20 across and 10 up and down.
QPushButton* actionButton(const ButtonSpec& spec, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(spec.title), parent);
    button->setObjectName(QString::fromLatin1(spec.symbol));
    QFont font = button->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    const bool prominent = spec.prominent;
    const QPalette palette = button->palette();
    Symbols::apply(button, QString::fromLatin1(spec.symbol),
                   prominent ? palette.color(QPalette::HighlightedText)
                             : palette.color(QPalette::ButtonText));
    // The sheet is computed from the palette passed in, not from the one read above, so the same
    // function gives the right colours for another palette. The border uses HexArgb because the
    // tertiary colour may be translucent, and plain name() would drop its alpha.
    PaletteFollower::useStyleSheet(button, [prominent](const QPalette& p) {
        const QColor accent = Theme::accent(p);
        const QColor text = prominent ? p.color(QPalette::HighlightedText) : p.color(QPalette::ButtonText);
        const QString background = prominent ? accent.name() : p.color(QPalette::Button).name();
        const QString border = prominent ? accent.name() : Theme::tertiary(p).name(QColor::HexArgb);
        return QStringLiteral("QPushButton { padding: 10px 20px; border-radius: 6px; color: %1; "
                              "background: %2; border: 1px solid %3; }"
                              "QPushButton:pressed { background: %4; }")
            .arg(text.name(), background, border,
                 (prominent ? accent.darker(115) : p.color(QPalette::Midlight)).name());
    });
    return button;
}

QFont titleFont() {
    return Theme::font(Theme::TextStyle::largeTitle, QFont::Bold);
}

} // namespace

DetailHeader::DetailHeader(HeaderPicture* picture, QWidget* parent) : QWidget(parent), picture_(picture) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    row->addWidget(picture_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    title_ = PlainText::label(QString(), this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(titleFont());
    title_->setWordWrap(true);
    title_->setMaximumHeight(QFontMetrics(titleFont()).lineSpacing() * 2); // at most two lines
    column->addWidget(title_);

    subtitleSlot_ = new QVBoxLayout;
    subtitleSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(subtitleSlot_);

    info_ = new QHBoxLayout;
    info_->setContentsMargins(0, 4, 0, 0);
    info_->setSpacing(8);
    column->addLayout(info_);

    column->addWidget(buildButtons());
    column->addStretch(1);
    row->addLayout(column, 1);
}

QWidget* DetailHeader::buildButtons() {
    auto* buttons = new QWidget(this);
    // In a narrow window the buttons go on to a second line rather than cutting their titles.
    auto* layout = new FlowLayout(12, 12, buttons);
    layout->setContentsMargins(0, 8, 0, 0);
    for (const ButtonSpec& spec : buttonSpecs) {
        QPushButton* button = actionButton(spec, buttons);
        const Action action = spec.action;
        // The action is captured by value, as the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, action] { Q_EMIT actionTriggered(action); });
        layout->addWidget(button);
        buttons_.append(button);
    }
    return buttons;
}

void DetailHeader::setTitle(const QString& title) {
    PlainText::setLabelText(title_, title);
}

QString DetailHeader::title() const {
    return title_->text();
}

// Adds to the slot without clearing it, so a second call puts another widget below the first.
void DetailHeader::setSubtitle(QWidget* subtitle) {
    subtitleSlot_->addWidget(subtitle, 0, Qt::AlignLeft);
}

// Rebuilds the labels only when the texts differ from the last ones, so repeated calls with the
// same list keep the existing widgets.
void DetailHeader::setInfoTexts(const QStringList& texts) {
    if (texts == infoTexts_) {
        return;
    }
    infoTexts_ = texts;
    // takeAt hands over the layout item but not its widget, so both are deleted. The trailing
    // stretch is an item too; its widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = info_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont font = Theme::font(Theme::TextStyle::subheadline);
    for (const QString& text : texts) {
        QLabel* label = PlainText::label(text, this);
        label->setFont(font);
        Theme::useSecondaryText(label);
        info_->addWidget(label);
    }
    // Takes up the spare width so the labels stay together at the left. It is removed with the
    // labels on the next rebuild, hence added again each time.
    info_->addStretch(1);
}

QPushButton* DetailHeader::button(Action action) const {
    return buttons_.at(static_cast<int>(action));
}
