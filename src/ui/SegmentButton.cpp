/*
 * Draws a checkable push button entirely by itself, as a rounded segment whose colours depend on
 * whether it is checked. The base class's painting is not called, so the pressed, focused and
 * chosen looks exist only as far as paintEvent draws them. Exclusivity is not set up here; whoever
 * groups the segments provides it.
 */
#include "ui/SegmentButton.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal cornerRadius = 5;
} // namespace

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    setMinimumHeight(24);
}

QColor SegmentButton::fillColour(const QPalette& palette, bool chosen) {
    return chosen ? Theme::accent(palette) : palette.color(QPalette::Button);
}

QColor SegmentButton::textColour(const QPalette& palette, bool chosen) {
    return chosen ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::ButtonText);
}

void SegmentButton::paintEvent(QPaintEvent*) {
    // Read from the palette at each painting, so a change of look shows at once.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool chosen = isChecked();
    // Half a pixel in, so the 1-wide outline, centred on its path, fills whole pixels and is not
    // cut at the edge: a width of 100 runs from 0.5 to 99.5.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(path, fillColour(colours, chosen));
    // The veil lies over the fill but under the outline and text, so a pressed segment darkens or
    // lightens without dimming its label.
    if (isDown() && !chosen) {
        painter.fillPath(path, Theme::withOpacity(colours.color(QPalette::WindowText), 0.08));
    }
    painter.setPen(QPen(chosen ? Theme::accent(colours) : Theme::tertiary(colours), 1));
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::withOpacity(Theme::accent(colours), 0.8), 2));
        // Moved in by 1 with the radius reduced to 4, so the ring follows the outline's corners.
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
    painter.setPen(textColour(colours, chosen));
    QFont font = this->font();
    font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
