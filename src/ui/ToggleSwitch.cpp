/*
 * Draws a checkable button as a pill whose colour and knob position follow the checked state. The
 * base button keeps that state, so painting reads it afresh and nothing is stored here.
 */
#include "ui/ToggleSwitch.h"

#include "ui/Theme.h"

#include <QPainter>

namespace {
constexpr int kWidth = 32;
constexpr int kHeight = 18;
constexpr int kInset = 2;
} // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const {
    return {kWidth, kHeight};
}

QColor ToggleSwitch::trackColour(const QPalette& palette, bool on) {
    if (on) {
        return Theme::accent(palette);
    }
    return Theme::blend(Theme::controlBackground(palette), palette.color(QPalette::WindowText), 0.45);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so most of the focus ring, centred on this edge, stays inside
    // the widget. The track is 31 by 17 with corner radius 8.5.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor on = Theme::accent(palette());
    painter.setPen(hasFocus() ? QPen(Theme::withOpacity(on, 0.8), 1.5) : Qt::NoPen);
    painter.setBrush(trackColour(palette(), isChecked()));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 18 - 2 * 2 = 14 wide; its left edge is at 2 when off and at 32 - 2 - 14 = 16
    // when on.
    const qreal knob = height() - 2 * kInset;
    const qreal x = isChecked() ? width() - kInset - knob : kInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, kInset, knob, knob));
}
