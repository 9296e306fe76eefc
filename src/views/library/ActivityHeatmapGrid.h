#pragma once

#include "models/DailyPlayCount.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QWidget>

class HeatmapCells;
class QScrollArea;

// Completed plays per day as a grid of small squares: one column per week (Sunday to Saturday,
// whatever the locale's first day), the current week at the right, days after the end date clear,
// the shade rising with the day's plays against the busiest day. The weekday labels stay in place
// while the weeks scroll. A pure view of what it is given.
class ActivityHeatmapGrid : public QWidget {
    Q_OBJECT
public:
    struct Geometry {
        int weeks = 53;
        int cellSize = 11;
        int cellSpacing = 3;
    };

    explicit ActivityHeatmapGrid(QWidget* parent = nullptr);

    void setActivity(const QList<DailyPlayCount>& dailyActivity, const QDate& endDate);
    void setCellGeometry(const Geometry& geometry);
    const Geometry& cellGeometry() const { return geometry_; }

    // The day of column `week` and row `weekday` (0 = Sunday); `week` 0 is the oldest.
    QDate day(int week, int weekday) const;
    // -1 for a day after the end date, else 0 to 4.
    int levelOf(const QDate& day) const;
    QString tooltipOf(const QDate& day) const;
    std::int64_t maxCount() const { return maxCount_; }
    QSize gridSize() const;
    // All weeks side by side; narrower, the weeks scroll under the fixed labels.
    QSize sizeHint() const override;
    HeatmapCells* cells() const { return cells_; }

    // 1 to 4 by count / max against 0.25, 0.5 and 0.75 (each threshold in the higher level); 0 below 1 play.
    static int level(std::int64_t count, std::int64_t maxCount);
    // Levels other than 1 to 4 take the colour of level 0.
    static QColor levelColor(int level, const QPalette& palette);
    static QString dayLabel(int weekday);
    static QString tooltipText(std::int64_t count, const QDate& day, const QLocale& locale = QLocale());
    // "Jan 5, 2025" under en_US, "5 Jan 2025" under en_GB: QLocale has no medium date format.
    static QString mediumDate(const QDate& day, const QLocale& locale = QLocale());
    // The Sunday on or before `day`.
    static QDate weekStart(const QDate& day);

private:
    Geometry geometry_;
    QHash<QDate, std::int64_t> countsByDay_;
    std::int64_t maxCount_ = 1;
    QDate today_ = QDate::currentDate();
    QScrollArea* scroll_;
    HeatmapCells* cells_;
    QWidget* labels_;
};
