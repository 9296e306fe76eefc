/*
 * Maps a range of real values onto a slider that counts in whole positions, and back again.
 * setValue moves the slider silently, while a user's move emits valueEdited with the value
 * recomputed from the position.
 */
#include "effects/views/EffectControlRow.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

EffectControlRow::EffectControlRow(const QString& label, double minimum, double maximum, int steps,
                                   int valueWidth, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), steps_(steps), label_(new QLabel(label, this)),
      slider_(new QSlider(Qt::Horizontal, this)), value_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_->setFixedWidth(80);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Theme::useSecondaryText(label_);
    row->addWidget(label_);
    slider_->setRange(0, steps_);
    slider_->setAccessibleName(label);
    // A tenth of the range, but at least one position: 240 steps give 24, 5 steps give 1.
    slider_->setPageStep(std::max(1, steps_ / 10));
    label_->setBuddy(slider_);
    row->addWidget(slider_, 1);
    value_->setFixedWidth(valueWidth);
    value_->setAlignment(Qt::AlignCenter);
    value_->setFont(Theme::font(Theme::TextStyle::caption));
    Theme::useSecondaryText(value_);
    row->addWidget(value_);
    connect(slider_, &QSlider::valueChanged, this, [this] { Q_EMIT valueEdited(value()); });
}

// The span is a divisor, so maximum must exceed minimum. Over -12 to 12 in 240 steps, 6 gives t =
// 0.75 and position 180.
void EffectControlRow::setValue(double value) {
    int position = 0;
    if (!std::isnan(value)) {
        const double t = (std::clamp(value, minimum_, maximum_) - minimum_) / (maximum_ - minimum_);
        position = int(std::lround(t * steps_));
    }
    // Without this, a value set by the program would come back through valueEdited as the user's
    // edit, rounded to a position.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(position);
}

double EffectControlRow::value() const {
    // The product is a double before the division, so no fraction is lost: position 180 of 240
    // gives -12 + 24 * 180 / 240 = 6.
    return minimum_ + (maximum_ - minimum_) * slider_->value() / steps_;
}

void EffectControlRow::setValueText(const QString& text) {
    value_->setText(text);
    value_->setAccessibleName(text);
    slider_->setAccessibleDescription(text);
}

QString EffectControlRow::valueText() const {
    return value_->text();
}
