/*
 * Draws one equaliser band and turns pointer and keyboard input into requested gains. knobY and
 * gainAt are inverse mappings between a gain and a height, used for painting, hit testing and
 * dragging. Input does not alter the stored gain: it goes out through onChange, and the knob moves
 * only when the owner answers with setGain.
 */
#include "effects/views/EQBandSlider.h"

#include "effects/views/EQBandAccessible.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QKeyEvent>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Also the margin at each end of the track, so the knob's disc stays inside the widget: in a
// height of 180 its centre travels from 7 to 173.
constexpr double kHalfKnob = EQBandSlider::kKnob / 2.0;
constexpr float kLimit = 12;
} // namespace

EQBandSlider::EQBandSlider(int band, QString label, QWidget* parent)
    : QWidget(parent), band_(band), label_(std::move(label)) {
    setObjectName(QStringLiteral("EQBandSlider%1").arg(band));
    setFixedHeight(kHeight);
    setMinimumWidth(kKnob + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The slider is reached with the Tab key; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Band ") + label_);
    EQBandAccessible::install();
}

// Only stores and repaints. It does not call onChange, so an owner can answer a change with it
// without starting a loop.
void EQBandSlider::setGain(float gainDb) {
    if (gainDb != gain_ || std::isnan(gainDb) != std::isnan(gain_)) {
        gain_ = gainDb;
        update();
    }
}

void EQBandSlider::setActive(bool active) {
    if (active_ != active) {
        active_ = active;
        update();
    }
}

// g + 12 in float, as the gain is stored; the rest in double. A gain beyond the range (or not a
// number, drawn at the bottom) is held at the track's ends.
double EQBandSlider::knobY(float gainDb, double height) {
    const float shown = std::isnan(gainDb) ? -kLimit : std::clamp(gainDb, -kLimit, kLimit);
    // Lifting makes the range 0 to 24. In a height of 180, +12 dB lands at 7, 0 dB at 7 + 166 *
    // 0.5 = 90, and -12 dB at 173.
    const float lifted = shown + 12.0f;
    return kHalfKnob + (height - kKnob) * (1.0 - double(lifted) / 24.0);
}

float EQBandSlider::gainAt(double y, double height) {
    if (y <= kHalfKnob) {
        y = kHalfKnob;
    }
    if (y > height - kHalfKnob) {
        y = height - kHalfKnob;
    }
    // The height must be greater than kKnob, or there is no travel to divide by. At a height of
    // 180, y = 48.5 gives t = 0.25 and so 0.75 * 24 - 12 = +6 dB.
    const double t = (y - kHalfKnob) / (height - kKnob);
    return float(1.0 - t) * 24.0f - 12.0f;
}

void EQBandSlider::increment() {
    // The last step is shortened at the limit: from 11.5 dB it asks for 12, not 12.5.
    change(std::min(gain_ + 1.0f, kLimit));
}

void EQBandSlider::decrement() {
    change(std::max(gain_ - 1.0f, -kLimit));
}

// Leaves gain_ alone; with no onChange set, the input has no effect.
void EQBandSlider::change(float gainDb) {
    if (onChange) {
        onChange(band_, gainDb);
    }
}

void EQBandSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double cx = w / 2;
    const double y = knobY(gain_, h);
    const QColor secondary = Theme::secondary(palette());
    const QColor accent = Theme::accent(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(secondary, 0.15));
    painter.drawRoundedRect(QRectF(cx - 2, 0, 4, h), 2, 2);
    painter.setBrush(Theme::withOpacity(secondary, 0.30));
    painter.drawRect(QRectF(cx - 7, h / 2 - 0.5, 14, 1));
    painter.setBrush(active_ ? Theme::withOpacity(accent, 0.40) : Theme::withOpacity(secondary, 0.20));
    // The smaller of the two heights is the top, so the bar works in both directions: at +6 dB it
    // runs from 48.5 down to the line at 90, and for a cut from the line down to the knob.
    painter.drawRect(QRectF(cx - 2, std::min(y, h / 2), 4, std::abs(y - h / 2)));
    painter.setBrush(QColor(0, 0, 0, 38));
    painter.drawEllipse(QPointF(cx, y + 1), kHalfKnob + 0.5, kHalfKnob + 0.5);
    painter.setBrush(active_ ? accent : secondary);
    painter.drawEllipse(QPointF(cx, y), kHalfKnob, kHalfKnob);
    if (hasFocus()) {
        // Without clearing the brush the ring would be filled and cover the knob.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::withOpacity(accent, 0.8), 1.5));
        painter.drawEllipse(QPointF(cx, y), kHalfKnob + 2, kHalfKnob + 2);
    }
}

void EQBandSlider::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const QPointF knob(width() / 2.0, knobY(gain_, height()));
    // The hit area is the 14 by 14 square around the knob, a little more than the disc at its
    // corners.
    const bool onKnob = std::abs(at.x() - knob.x()) <= kHalfKnob && std::abs(at.y() - knob.y()) <= kHalfKnob;
    if (event->button() != Qt::LeftButton || !onKnob) {
        event->ignore();
        return;
    }
    dragging_ = true;
    event->accept();
    // The knob's centre goes to the pointer without keeping the grab offset: pressing 4 px below a
    // knob at 0 dB already asks for about -0.58 dB.
    change(gainAt(at.y(), height()));
}

void EQBandSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        change(gainAt(event->position().y(), height()));
    }
}

void EQBandSlider::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void EQBandSlider::wheelEvent(QWheelEvent* event) {
    // Passes the wheel on to the parent, so scrolling over a band does not alter it.
    event->ignore();
}

// The keyboard does what the accessible adjustment does.
void EQBandSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        increment();
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
        decrement();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
