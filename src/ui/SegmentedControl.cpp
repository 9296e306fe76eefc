/*
 * Builds one checkable tool button per text and keeps the chosen index. Clicks and calls from code
 * both go through setCurrentIndex, which reports a change once. Nothing is chosen until one of
 * them happens.
 */
#include "ui/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QStringList& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QString& text : segments) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setAccessibleName(text);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is the button's index in buttons_, as the size is read before appending;
        // idClicked can therefore feed setCurrentIndex directly.
        group_->addButton(button, int(buttons_.size()));
        row->addWidget(button);
        buttons_ << button;
    }
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::setCurrentIndex);
}

void SegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= buttons_.size()) {
        return;
    }
    // The group is exclusive by default, so this unchecks the previous button. It emits no
    // idClicked and cannot loop back.
    buttons_[index]->setChecked(true);
    if (index == current_) {
        return;
    }
    // Stored before the signal, so a slot that asks currentIndex gets the new value.
    current_ = index;
    Q_EMIT currentIndexChanged(index);
}
