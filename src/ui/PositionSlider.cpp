#include "ui/PositionSlider.h"

#include <QEvent>
#include <QPaintEvent>
#include <QStyle>

namespace {

// Room beside the handle for what styles draw around it (outline, shadow, antialiased edges).
constexpr int handleMargin = 2;

} // namespace

PositionSlider::PositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

QRect PositionSlider::handleRect() const {
    if (!option_) {
        option_.emplace();
        initStyleOption(&*option_);
    }
    option_->sliderPosition = sliderPosition();
    option_->sliderValue = value();
    return style()->subControlRect(QStyle::CC_Slider, &*option_, QStyle::SC_SliderHandle, this);
}

void PositionSlider::sliderChange(SliderChange change) {
    if (change != SliderValueChange || orientation() != Qt::Horizontal || shownHandle_.isEmpty()) {
        QSlider::sliderChange(change);
        forgetShownHandle();
        return;
    }
    const QRect handle = handleRect();
    if (handle == shownHandle_) {
        return;
    }
    const QRect moved = handle.united(shownHandle_);
    update(QRect(moved.left() - handleMargin, 0, moved.width() + 2 * handleMargin, height()));
    shownHandle_ = handle;
}

void PositionSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (event->region().contains(rect())) {
        // Drawn whole: from here on only the handle's moves need drawing.
        option_.reset();
        shownHandle_ = handleRect();
    }
}

// A new size, style, font or direction moves the handle and redraws the whole slider.
void PositionSlider::resizeEvent(QResizeEvent* event) {
    QSlider::resizeEvent(event);
    forgetShownHandle();
}

void PositionSlider::changeEvent(QEvent* event) {
    QSlider::changeEvent(event);
    forgetShownHandle();
}

void PositionSlider::forgetShownHandle() {
    shownHandle_ = QRect();
    option_.reset();
}
