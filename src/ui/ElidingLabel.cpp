/*
 * Elides at paint time from the contents width of the moment, so a resize needs no recalculation
 * of its own.
 */
#include "ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setPlainText(text);
}

void ElidingLabel::setPlainText(const QString& text) {
    if (text != QLabel::text()) {
        setText(text);
    }
}

QSize ElidingLabel::minimumSizeHint() const {
    // Width 0 lets a layout squeeze the label below its text; the height still keeps one line.
    return {0, fontMetrics().height()};
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(area, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}
