/*
 * Fills a scrolling column with one clickable row per candidate and relays a click as the chosen
 * signal. The constructor builds the heading and an empty row container once; setCandidates then
 * replaces the container's contents and sets the scroll area's height to suit. Nothing is applied
 * here: whoever listens to chosen does that.
 */
#include "metadata/views/IdentifyCandidateList.h"

#include "metadata/views/IdentifyCandidateRow.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

IdentifyCandidateList::IdentifyCandidateList(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Matches found — click to apply:"), this);
    heading->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(heading);
    column->addWidget(heading);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAccessibleName(QStringLiteral("Identification matches"));
    rows_ = new QWidget(scroll_);
    rows_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(rows_);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    scroll_->setWidget(rows_);
    column->addWidget(scroll_);
}

void IdentifyCandidateList::setCandidates(const QList<IdentifyResult>& candidates) {
    auto* rowsLayout = static_cast<QVBoxLayout*>(rows_->layout());
    // The trailing stretch is an item too; its widget() is null, which delete accepts. Rows die at
    // once, so a handler of chosen must not call setCandidates directly while the clicked row is
    // still emitting.
    while (QLayoutItem* item = rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const IdentifyResult& candidate : candidates) {
        auto* row = new IdentifyCandidateRow(candidate, rows_);
        // The candidate is captured by value, so the click still works after the caller's list is
        // gone.
        connect(row, &QAbstractButton::clicked, this, [this, candidate] { emit chosen(candidate); });
        rowsLayout->addWidget(row);
    }
    rowsLayout->addStretch(1);
    // Three candidates give 156; four would need 208, so they get 200 and scroll.
    scroll_->setFixedHeight(listHeight(candidates.size()));
}

void IdentifyCandidateList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, Theme::controlBackground(palette()));
}
