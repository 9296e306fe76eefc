/*
 * Stacks an icon, a heading and a hint in one column, with equal stretches above and below that
 * hold the group in the vertical middle. The short constructor delegates to the long one with the
 * shared hint, so the column is built in one place.
 */
#include "ui/EmptyStateView.h"

#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

EmptyStateView::EmptyStateView(const QString& symbol, const QString& heading, QWidget* parent)
    : EmptyStateView(symbol, heading, hint, parent) {}

EmptyStateView::EmptyStateView(const QString& symbol, const QString& heading, const QString& hintText,
                               QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    Symbols::apply(icon, symbol, 48, Theme::secondary(palette()));
    auto* opacity = new QGraphicsOpacityEffect(icon);
    opacity->setOpacity(0.4);
    // The label takes ownership of the effect, which fades the icon alone and not the texts.
    icon->setGraphicsEffect(opacity);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    heading_ = PlainText::label(heading, this);
    heading_->setFont(Theme::font(Theme::TextStyle::title3, QFont::Medium));
    Theme::useSecondaryText(heading_);
    layout->addWidget(heading_, 0, Qt::AlignHCenter);

    QLabel* hintLabel = PlainText::label(hintText, this);
    hintLabel->setFont(Theme::font(Theme::TextStyle::subheadline));
    Theme::useSecondaryText(hintLabel);
    layout->addWidget(hintLabel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString EmptyStateView::heading() const {
    return heading_->text();
}
