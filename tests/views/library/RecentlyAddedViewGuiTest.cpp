/*
 * Drives the recently added page against a real test library, with the clock and time zone fixed
 * by each test. Tracks are written with a chosen date, the page loads them for the period picked,
 * and the tests read back the table, the count in the header, the empty state and the play queue.
 * Loading is asynchronous, so rows are read only after a wait. A change of period, or a library
 * notification, starts a new load.
 */
#include "views/library/RecentlyAddedView.h"

#include "app/tables/TrackTableView.h"
#include "database/DatabaseTime.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "ui/EmptyStateView.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/LibraryPageHeader.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class RecentlyAddedViewGuiTest : public LibraryPageFixture {
protected:
    // A playable track added at the given moment.
    void addAt(const QString& name, const QDateTime& added) {
        // The track is added in the ordinary way first and its date overwritten afterwards, so a
        // test must add its tracks before the page loads, or cause a reload.
        const Track track = addTrack(name);
        ASSERT_TRUE(library.db().execute("UPDATE tracks SET date_added = ? WHERE id = ?",
                                         {DatabaseTime::seconds(added), track.id}));
    }
    std::unique_ptr<RecentlyAddedView> showPage(const QDateTime& now, const QTimeZone& zone) {
        auto page = std::make_unique<RecentlyAddedView>(services());
        // The clock is fixed before the page is shown, so the cutoff does not drift with the real
        // time while a test runs.
        page->setClock([now] { return now; }, zone);
        page->resize(900, 600);
        page->show();
        waitForPage(*page);
        return page;
    }
    // The short run after the load lets events that are still pending reach the widgets before a
    // test looks at them.
    void waitForPage(RecentlyAddedView& page) {
        EXPECT_TRUE(Polling::until([&] { return !page.isLoading(); }));
        Polling::runFor(20);
    }
    QStringList titles(RecentlyAddedView& page) {
        QStringList result;
        for (const Track& t : page.table()->displayedTracks()) {
            result << t.title;
        }
        return result;
    }
};

// The cutoff itself counts as inside the period, and one minute earlier is outside. From noon
// summer time back to noon winter time is 167 hours, so a plain 168 hours would reach 11:00 on 26
// March and wrongly keep the row added at 11:01. Rows are listed newest first, whatever the order
// they were added in.
TEST_F(RecentlyAddedViewGuiTest, ThePeriodCountsBackCalendarDaysAtTheSameLocalTime) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Summer time began on 29 March; a week back from noon on 2 April is noon on 26 March, in winter time.
    const QDateTime now(QDate(2026, 4, 2), QTime(12, 0), berlin);
    const QDateTime weekBack(QDate(2026, 3, 26), QTime(12, 0), berlin);
    addAt("at the cutoff", weekBack);
    addAt("a minute before", weekBack.addSecs(-60));
    // Seven times 86,400 s back would have let this one in.
    addAt("within 24-hour days", weekBack.addSecs(-59 * 60));
    addAt("yesterday", now.addDays(-1));
    addAt("last month", now.addDays(-20));

    auto page = showPage(now, berlin);
    EXPECT_EQ(page->timeWindow(), RecentTimeWindow::all);
    EXPECT_EQ(page->periodPicker()->currentText(), "All Time");
    EXPECT_EQ(titles(*page), QStringList({"yesterday", "at the cutoff", "a minute before",
                                          "within 24-hour days", "last month"}));

    page->periodPicker()->setCurrentIndex(page->periodPicker()->findText("7 Days"));
    // The page must report loading as soon as the period is picked. Otherwise the wait below would
    // return at once and the old rows would be compared.
    EXPECT_TRUE(page->isLoading());
    waitForPage(*page);
    EXPECT_EQ(titles(*page), QStringList({"yesterday", "at the cutoff"}));
    EXPECT_EQ(page->header()->countLabel()->text(), "2 tracks");
    EXPECT_EQ(page->periodPicker()->width(), RecentlyAddedView::pickerWidth);
}

TEST_F(RecentlyAddedViewGuiTest, NothingAddedShowsTheEmptyStateAndDisablesBothButtons) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 200 days is well past the 90 of the longest limited period, so the library has a track but
    // the page lists none.
    addAt("long ago", now.addDays(-200));
    auto page = showPage(now, QTimeZone::utc());
    page->setTimeWindow(RecentTimeWindow::threeMonths);
    waitForPage(*page);
    EXPECT_EQ(page->header()->countLabel()->text(), "0 tracks");
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->heading(), "No Recently Added Tracks");
    EXPECT_FALSE(page->playAllButton()->isEnabled());
    EXPECT_FALSE(page->shuffleAllButton()->isEnabled());
    // Called directly, past the disabled buttons: with no rows shown, both must leave the queue
    // empty.
    page->shuffleAll();
    page->playAll();
    waitForPage(*page);
    EXPECT_TRUE(queue.queue().isEmpty());

    // A library change reloads with the period chosen.
    addAt("just now", now.addSecs(-5));
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    // Waiting for the rows, not for the loading flag, works whether or not the reload has begun
    // when the post returns.
    ASSERT_TRUE(Polling::until([&] { return titles(*page) == QStringList({"just now"}); }));
    EXPECT_TRUE(page->playAllButton()->isEnabled());
    EXPECT_FALSE(page->emptyState()->isVisible());
}

TEST_F(RecentlyAddedViewGuiTest, ShuffleAllTurnsShuffleOnAndPlayAllLeavesItAsItIs) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 4; ++i) {
        // The dates run backwards, 60 to 240 seconds ago, so t0 is the newest and stands in the
        // first row, where play all has to begin.
        addAt(QString("t%1").arg(i), now.addSecs(-60 * (i + 1)));
    }
    auto page = showPage(now, QTimeZone::utc());
    ASSERT_FALSE(queue.isShuffleEnabled());
    page->playAllButton()->click();
    settle();
    EXPECT_FALSE(queue.isShuffleEnabled());
    EXPECT_EQ(queue.currentIndex(), 0);
    EXPECT_EQ(player().currentTrack()->title, "t0");

    page->shuffleAllButton()->click();
    settle();
    EXPECT_TRUE(queue.isShuffleEnabled());
    EXPECT_EQ(queue.queue().size(), 4);
    EXPECT_EQ(queue.currentIndex(), 0);
    // Which track comes first after a shuffle is not known beforehand, so the playing track is
    // compared with the head of the queue and not with a title.
    EXPECT_EQ(player().currentTrack()->id, queue.queue().first().id);

    page->playAllButton()->click();
    settle();
    EXPECT_TRUE(queue.isShuffleEnabled()) << "play all does not switch shuffle off";
}

} // namespace
