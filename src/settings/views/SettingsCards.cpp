/*
 * Builds the cards, labels, rows and scrolling column with their fixed fonts and spacing, and
 * keeps no state. Layouts the caller is to fill come back through a pointer argument, which must
 * not be null.
 */
#include "settings/views/SettingsCards.h"

#include "ui/CardFrame.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SettingsCards {

CardFrame* card(const QString& title, QVBoxLayout** body, QWidget* parent) {
    auto* frame = new CardFrame(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(CardFrame::padding, CardFrame::padding, CardFrame::padding,
                               CardFrame::padding);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, frame);
    heading->setFont(Theme::font(Theme::TextStyle::headline));
    heading->setContentsMargins(0, 0, 0, 4);
    // The heading is the first item of the layout handed out, so the caller's widgets land below
    // it.
    layout->addWidget(heading);
    *body = layout;
    return frame;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::caption));
    label->setWordWrap(true);
    Theme::useSecondaryText(label);
    return label;
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::subheadline));
    return label;
}

// The returned layout has no parent yet; the caller must add it to another layout.
QHBoxLayout* row(QWidget* label, QWidget* control) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    // Only a QLabel can have a buddy, which links it to the control for accessibility; other
    // widgets go without.
    if (auto* text = qobject_cast<QLabel*>(label)) {
        text->setBuddy(control);
    }
    return layout;
}

QWidget* scrollingColumn(QWidget* content, QVBoxLayout** column) {
    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, so captions wrap instead of running off where no
    // horizontal bar exists.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignTop);
    // Set after the layout is in place, as QScrollArea requires; the scroll area then owns the
    // content.
    scroll->setWidget(content);
    *column = layout;
    return scroll;
}

} // namespace SettingsCards
