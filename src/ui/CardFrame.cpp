/*
 * Paints a rounded card in theme colours and pads its contents.
 */
#include "ui/CardFrame.h"

#include "ui/Theme.h"

#include <QPainter>

CardFrame::CardFrame(QWidget* parent) : QFrame(parent) {
    setContentsMargins(padding, padding, padding, padding);
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::tertiary(palette()), 0.5));
    painter.setBrush(Theme::controlBackground(palette()));
    // The inset keeps the border inside the widget: 100 pixels wide gives 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
