/*
 * Shares one slider between dragging and click-to-seek. The event filter sees a press before the
 * slider does: on the knob it passes through and starts a drag, while a left press elsewhere is
 * swallowed and sent out as clicked() for the owner to act on.
 */
#include "views/player/SeekArea.h"

#include "ui/PositionSlider.h"

#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

SeekArea::SeekArea(QWidget* parent) : QWidget(parent) {
    setFixedHeight(areaHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_ = new PositionSlider(this);
    slider_->setObjectName(QStringLiteral("seekSlider"));
    slider_->setAccessibleName(QStringLiteral("Seek bar"));
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->setSingleStep(keyStepMilliseconds);
    slider_->setPageStep(keyStepMilliseconds * 2);
    slider_->setTracking(true);
    slider_->installEventFilter(this);
}

// No layout manages the slider, so it is stretched over the whole area here.
void SeekArea::resizeEvent(QResizeEvent*) {
    slider_->setGeometry(rect());
}

// Asks the slider's style, since the knob's size and travel depend on it, then shifts the answer
// from slider to area coordinates.
QRect SeekArea::knobRect() const {
    QStyleOptionSlider option;
    option.initFrom(slider_);
    option.orientation = slider_->orientation();
    option.minimum = slider_->minimum();
    option.maximum = slider_->maximum();
    option.sliderPosition = slider_->sliderPosition();
    option.sliderValue = slider_->value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect knob = slider_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider_);
    return knob.translated(slider_->pos());
}

bool SeekArea::eventFilter(QObject* watched, QEvent* event) {
    // The second press of a quick pair arrives as a double click, so both types are handled alike.
    if (watched == slider_ && (event->type() == QEvent::MouseButtonPress ||
                               event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = slider_->mapTo(this, mouse->position());
        if (mouse->button() == Qt::LeftButton && !knobRect().contains(at.toPoint())) {
            emit clicked(at.x(), width());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
