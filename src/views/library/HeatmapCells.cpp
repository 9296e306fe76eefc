/*
 * Draws a week-by-weekday grid of rounded squares and answers tooltip requests for them. Both
 * cellRect and cellAt work from the grid's current geometry, one turning a week and weekday into
 * pixels and the other turning pixels back, so a change to the layout has to be made in both.
 * Nothing is cached here: levels, colours and tooltip texts are fetched when painting or hovering
 * needs them.
 */
#include "views/library/HeatmapCells.h"

#include "views/library/ActivityHeatmapGrid.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {
constexpr int verticalPadding = 1;
}

HeatmapCells::HeatmapCells(const ActivityHeatmapGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("heatmapCells"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize HeatmapCells::sizeHint() const {
    return grid_.gridSize() + QSize(0, 2 * verticalPadding);
}

QRect HeatmapCells::cellRect(int week, int weekday) const {
    const ActivityHeatmapGrid::Geometry& g = grid_.cellGeometry();
    const int step = g.cellSize + g.cellSpacing;
    return {week * step, verticalPadding + weekday * step, g.cellSize, g.cellSize};
}

bool HeatmapCells::cellAt(const QPoint& point, int* week, int* weekday) const {
    const ActivityHeatmapGrid::Geometry& g = grid_.cellGeometry();
    const int step = g.cellSize + g.cellSpacing;
    const int y = point.y() - verticalPadding;
    // Tested before dividing, because integer division rounds toward zero: x = -3 with a step of
    // 12 would give column 0.
    if (point.x() < 0 || y < 0) {
        return false;
    }
    const int w = point.x() / step;
    const int d = y / step;
    // With squares of 10 and gaps of 2 the step is 12: x = 25 gives week 2, remainder 1, a hit; x
    // = 23 gives week 1, remainder 11, which is in the gap.
    if (w >= g.weeks || d > 6 || point.x() % step >= g.cellSize || y % step >= g.cellSize) {
        return false;
    }
    *week = w;
    *weekday = d;
    return true;
}

void HeatmapCells::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colors[] = {
        ActivityHeatmapGrid::levelColor(0, palette()), ActivityHeatmapGrid::levelColor(1, palette()),
        ActivityHeatmapGrid::levelColor(2, palette()), ActivityHeatmapGrid::levelColor(3, palette()),
        ActivityHeatmapGrid::levelColor(4, palette())};
    for (int w = 0; w < grid_.cellGeometry().weeks; ++w) {
        for (int d = 0; d < 7; ++d) {
            const int level = grid_.levelOf(grid_.day(w, d));
            if (level < 0) {
                continue; // a day still to come is left clear
            }
            painter.setBrush(colors[level]);
            painter.drawRoundedRect(cellRect(w, d), 2, 2);
        }
    }
}

bool HeatmapCells::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    int week = 0;
    int weekday = 0;
    const QString text =
        cellAt(help->pos(), &week, &weekday) ? grid_.tooltipOf(grid_.day(week, weekday)) : QString();
    // A gap, a point outside the squares and a day without text all end here; week and weekday are
    // used below only after a hit has set them.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this, cellRect(week, weekday));
    }
    return true;
}
