/*
 * Measures and paints the label by hand: the size hint asks for the whole text, the minimum lets a
 * layout shrink it to no width, and each paint cuts the text afresh for the width at hand.
 */
#include "ui/ElidedLabel.h"

#include "ui/PlainText.h"

#include <QPainter>

#include <cmath>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ElidedLabel::setPlainText(const QString& text) {
    PlainText::setLabelText(this, text);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up: a hint a fraction short of the text would elide it at its own size.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    return {width, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Only the horizontal part of the label's alignment counts; vertically the line is centred.
    painter.drawText(contentsRect(), int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                     shownText());
}
