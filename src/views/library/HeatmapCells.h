#pragma once

#include <QWidget>

class ActivityHeatmapGrid;

// The painted squares of an activity heatmap, with a tooltip per square; the grid owns the values.
class HeatmapCells : public QWidget {
    Q_OBJECT
public:
    explicit HeatmapCells(const ActivityHeatmapGrid& grid, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The week column and weekday row under a point; false between or outside the squares.
    bool cellAt(const QPoint& point, int* week, int* weekday) const;
    QRect cellRect(int week, int weekday) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    const ActivityHeatmapGrid& grid_;
};
