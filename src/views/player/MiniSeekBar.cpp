/*
 * Paints a track filled up to a stored fraction, and turns left-button presses, drags and releases
 * into fractions of the width. The pointer handlers emit signals without touching the stored
 * fraction, so the fill moves only through setFraction. Expanding animates the fixed height, so
 * the layout around the bar follows each step.
 */
#include "views/player/MiniSeekBar.h"

#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

MiniSeekBar::MiniSeekBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("miniSeekBar"));
    setFixedHeight(thinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grow_.setDuration(growDurationMs);
    grow_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&grow_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
}

void MiniSeekBar::setFraction(double fraction) {
    // std::clamp would let NaN through, and NaN equals nothing, so the early return below would
    // never apply to it.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (clamped == fraction_) {
        return;
    }
    // Only the strip between the old and the new end of the fill changes; on a long track most
    // position updates move it by less than a pixel and draw nothing.
    const int before = fillWidth();
    fraction_ = clamped;
    const int after = fillWidth();
    if (before != after) {
        // On a 300 px track, going from 0.50 to 0.52 moves the end from 150 to 156 and repaints
        // only those 6 columns.
        update(QRect(std::min(before, after), 0, std::abs(after - before), height()));
    }
}

int MiniSeekBar::fillWidth() const {
    return static_cast<int>(std::lround(width() * fraction_));
}

void MiniSeekBar::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    grow_.stop();
    // Starting from the current height lets a reversal midway continue without a jump.
    grow_.setStartValue(height());
    grow_.setEndValue(expanded ? thickHeight : thinHeight);
    grow_.start();
}

double MiniSeekBar::fractionAt(int x) const {
    // A drag can leave the widget, so x may be negative or beyond the width.
    return width() > 0 ? std::clamp(static_cast<double>(x) / width(), 0.0, 1.0) : 0.0;
}

void MiniSeekBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withOpacity(Theme::secondary(palette()), 0.2));
    const int fill = fillWidth();
    if (fill > 0) {
        painter.fillRect(QRect(0, 0, fill, height()), Theme::accent(palette()));
    }
}

void MiniSeekBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    Q_EMIT dragged(fractionAt(event->position().toPoint().x()));
}

void MiniSeekBar::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        Q_EMIT dragged(fractionAt(event->position().toPoint().x()));
    }
}

void MiniSeekBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    Q_EMIT released(fractionAt(event->position().toPoint().x()));
}
