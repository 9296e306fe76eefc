/*
 * Checks the windows offered for recently added tracks: the text each one is stored and shown
 * under, and the moment each reaches back to. The cutoff takes a window, the present moment and a
 * time zone, and steps back whole calendar days in that zone, so its distance in seconds varies
 * when the clocks change. The unlimited window gives no cutoff.
 */
#include "views/library/RecentTimeWindow.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QDateTime local(const QTimeZone& zone, int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min), zone);
}

TEST(RecentTimeWindowTest, LabelsAreTheRawValuesInPickerOrder) {
    QStringList labels;
    for (RecentTimeWindow::Case window : RecentTimeWindow::allCases()) {
        labels << RecentTimeWindow::rawValue(window);
        EXPECT_EQ(RecentTimeWindow::fromRawValue(RecentTimeWindow::rawValue(window)), window);
    }
    EXPECT_EQ(labels, QStringList({"7 Days", "30 Days", "60 Days", "90 Days", "All Time"}));
    // The lookup is case-sensitive, so a near miss gives no value instead of the closest window.
    EXPECT_FALSE(RecentTimeWindow::fromRawValue("7 days"));
}

TEST(RecentTimeWindowTest, TheCutoffKeepsTheLocalTimeOfDayAcrossDaylightSavingChanges) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid() && newYork.isValid());
    struct Case {
        QTimeZone zone;
        RecentTimeWindow::Case window;
        QDateTime now;
        QDateTime expected;
    };
    // The windows count days, not months: 30 days back from 20 March is 18 February, 90 back from
    // 1 June is 3 March, and 60 back from 15 December is 16 October.
    const Case cases[] = {
        // Berlin moved to summer time on 29 March 2026: the week back is 167 hours long.
        {berlin, RecentTimeWindow::week, local(berlin, 2026, 3, 30, 12, 0),
         local(berlin, 2026, 3, 23, 12, 0)},
        // And back to winter time on 25 October: 169 hours.
        {berlin, RecentTimeWindow::week, local(berlin, 2026, 10, 27, 8, 30),
         local(berlin, 2026, 10, 20, 8, 30)},
        {newYork, RecentTimeWindow::month, local(newYork, 2026, 3, 20, 23, 59),
         local(newYork, 2026, 2, 18, 23, 59)},
        {berlin, RecentTimeWindow::threeMonths, local(berlin, 2026, 6, 1, 0, 0),
         local(berlin, 2026, 3, 3, 0, 0)},
        {berlin, RecentTimeWindow::twoMonths, local(berlin, 2026, 12, 15, 10, 0),
         local(berlin, 2026, 10, 16, 10, 0)},
    };
    for (const Case& c : cases) {
        // The present moment goes in as UTC, so the local time of day can come only from the zone
        // argument.
        const std::optional<QDateTime> cutoff = RecentTimeWindow::cutoff(c.window, c.now.toUTC(), c.zone);
        ASSERT_TRUE(cutoff);
        EXPECT_EQ(cutoff->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch())
            << c.now.toString(Qt::ISODate).toStdString() << " -> "
            << cutoff->toString(Qt::ISODate).toStdString();
    }
    const QDateTime summer = local(berlin, 2026, 3, 30, 12, 0);
    // 604,800 seconds less the skipped hour, 601,200 in all.
    EXPECT_EQ(summer.toSecsSinceEpoch() -
                  RecentTimeWindow::cutoff(RecentTimeWindow::week, summer, berlin)->toSecsSinceEpoch(),
              7 * 86400 - 3600);
    EXPECT_FALSE(RecentTimeWindow::cutoff(RecentTimeWindow::all, summer, berlin));
}

} // namespace
