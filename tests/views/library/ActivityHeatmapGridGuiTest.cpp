/*
 * Checks how play counts per day become the coloured squares of a year's heatmap. A count is rated
 * from 0 to 4 against the busiest day, and the grid lays the days out in 53 columns from Sunday to
 * Saturday, the last one holding today. Tooltip wording and the geometry that maps a point back to
 * a week and weekday are checked as well.
 */
#include "views/library/ActivityHeatmapGrid.h"

#include "views/library/HeatmapCells.h"

#include <gtest/gtest.h>

namespace {

TEST(ActivityHeatmapGridGuiTest, LevelsRiseWithTheShareOfTheBusiestDay) {
    // With 8 as the busiest day the steps lie at quarters, and a count on a step belongs to the
    // higher level: 2 of 8 is 2, 4 of 8 is 3, 6 of 8 is 4.
    const struct {
        std::int64_t count;
        int level;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {6, 4}, {8, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityHeatmapGrid::level(c.count, 8), c.level) << c.count;
    }
    // An empty history has a maximum of 0, which must not be divided by.
    EXPECT_EQ(ActivityHeatmapGrid::level(0, 0), 0);
    const QPalette palette;
    EXPECT_EQ(ActivityHeatmapGrid::levelColor(7, palette), ActivityHeatmapGrid::levelColor(0, palette));
}

TEST(ActivityHeatmapGridGuiTest, WeeksRunSundayToSaturdayWhateverTheLocaleAndTheFutureStaysClear) {
    // The default locale is shared by the whole process, so it is kept here and put back at the
    // end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // weeks begin on Monday there
    ActivityHeatmapGrid grid;
    const QDate wednesday(2025, 1, 8);
    ASSERT_EQ(wednesday.dayOfWeek(), 3);
    // The busiest day lies outside the grid and still sets the scale.
    grid.setActivity({{QDate(2025, 1, 5).startOfDay(), 2},
                      {QDate(2020, 1, 1).startOfDay(), 8},
                      {QDate(2025, 1, 6).startOfDay(), 1},
                      {QDate(2025, 1, 6).startOfDay(), 6}},
                     wednesday);
    EXPECT_EQ(grid.maxCount(), 8);
    EXPECT_EQ(grid.day(52, 0), QDate(2025, 1, 5)) << "the last column starts on the Sunday";
    // 52 weeks earlier is Sunday, 7 January 2024.
    EXPECT_EQ(grid.day(0, 0), QDate(2025, 1, 5).addDays(-7 * 52));
    QList<int> lastWeek;
    for (int d = 0; d < 7; ++d) {
        lastWeek << grid.levelOf(grid.day(52, d));
    }
    // Sunday 2 of 8 plays, Monday's later entry 6 of 8, Tuesday and Wednesday none, then the future.
    EXPECT_EQ(lastWeek, QList<int>({2, 4, 0, 0, -1, -1, -1}));
    EXPECT_EQ(grid.tooltipOf(grid.day(52, 4)), "");
    QLocale::setDefault(before);
}

TEST(ActivityHeatmapGridGuiTest, TooltipsCountPlaysOnAMediumDate) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ActivityHeatmapGrid::tooltipText(1, QDate(2025, 1, 5), us), "1 play on Jan 5, 2025");
    EXPECT_EQ(ActivityHeatmapGrid::tooltipText(3, QDate(2025, 1, 5), us), "3 plays on Jan 5, 2025");
    EXPECT_EQ(ActivityHeatmapGrid::tooltipText(0, QDate(2025, 1, 5), us), "0 plays on Jan 5, 2025");
    EXPECT_EQ(
        ActivityHeatmapGrid::mediumDate(QDate(2025, 1, 5), QLocale(QLocale::English, QLocale::UnitedKingdom)),
        "5 Jan 2025");
}

TEST(ActivityHeatmapGridGuiTest, FiftyThreeWeeksOfElevenPointSquaresMeasure739By95) {
    ActivityHeatmapGrid grid;
    // Squares of 11 with gaps of 3 repeat every 14: 53 * 14 - 3 = 739 and 7 * 14 - 3 = 95.
    EXPECT_EQ(grid.gridSize(), QSize(739, 95));
    EXPECT_EQ(grid.cells()->sizeHint(), QSize(739, 97));
    int week = -1;
    int weekday = -1;
    // The cells start 1 below the widget's top, so this is 5 inside the square of column 2, row 3.
    EXPECT_TRUE(grid.cells()->cellAt(QPoint(14 * 2 + 5, 1 + 14 * 3 + 5), &week, &weekday));
    EXPECT_EQ(week, 2);
    EXPECT_EQ(weekday, 3);
    EXPECT_FALSE(grid.cells()->cellAt(QPoint(12, 5), &week, &weekday)) << "between two columns";
    EXPECT_EQ(ActivityHeatmapGrid::dayLabel(1), "Mon");
    EXPECT_EQ(ActivityHeatmapGrid::dayLabel(0), "");
}

} // namespace
