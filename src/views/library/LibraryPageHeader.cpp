/*
 * Lays out a page's title, a flexible gap, optional controls and a track count in one row, with
 * the count kept as the last item.
 */
#include "views/library/LibraryPageHeader.h"

#include "ui/PlainText.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

LibraryPageHeader::LibraryPageHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    QLabel* heading = PlainText::label(title, this);
    heading->setObjectName(QStringLiteral("pageHeading"));
    heading->setFont(Theme::font(Theme::TextStyle::largeTitle, QFont::Bold));
    row_->addWidget(heading);
    row_->addStretch(1);
    count_ = PlainText::label(countText(0), this);
    count_->setObjectName(QStringLiteral("trackCount"));
    Theme::useSecondaryText(count_);
    row_->addWidget(count_);
}

void LibraryPageHeader::addTrailing(QWidget* widget) {
    // The last index belongs to the count, so a new control lands just before it and after earlier
    // ones: with three items the first control goes to index 2, the next to index 3.
    row_->insertWidget(row_->count() - 1, widget);
}

void LibraryPageHeader::setCount(qsizetype count) {
    count_->setText(countText(count));
}
