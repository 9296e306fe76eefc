/*
 * Tests the statistics page in two ways: with a reader that returns made-up figures, to check what
 * is drawn, and with the real reader over stored or really played tracks, to check what is
 * counted. A load takes the period and the present moment, runs the reader, and fills the totals,
 * the genre and artist cards and the heatmap. Only the newest load may show its result. The last
 * test follows files from scanning through a change of genre and playback to the finished page.
 */
#include "views/library/StatsView.h"

#include "database/ArtistDAO.h"
#include "models/Artist.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "ui/SegmentedControl.h"
#include "views/library/ActivityHeatmapGrid.h"
#include "views/library/GenreDonutChart.h"
#include "views/library/LibraryPageFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class StatsViewGuiTest : public LibraryPageFixture {
protected:
    std::unique_ptr<StatsView> showPage(StatsView::Reader reader = {}) {
        auto page = std::make_unique<StatsView>(services());
        // An empty reader leaves the page's own one, which reads the database. Another must be set
        // before show(), because showing the page starts the first load.
        if (reader) {
            page->setReader(std::move(reader));
        }
        page->resize(1000, 800);
        page->show();
        waitForLoad(*page);
        return page;
    }
    static void waitForLoad(StatsView& page) {
        EXPECT_TRUE(Polling::until([&] { return !page.isLoading(); }));
        Polling::runFor(10);
    }
    // Gives the same figures for any period and never touches the database. They are copied in, so
    // changing the test's variable later has no effect until a new reader is set.
    static StatsView::Reader fixed(StatsView::Stats stats) {
        return [stats](DatabaseManager&, StatsPeriod::Case, const QDateTime&) { return stats; };
    }
};

// Fractions are cut off, not rounded: 59.9 seconds is still 0m, and 90,061 seconds is 25 hours and
// 61 seconds, shown as 25h 1m. Values that are no number, negative or too large for a 64-bit
// integer, such as 9.3e18, give 0m.
TEST(StatsViewListeningTime, WholeMinutesAndHoursOfTheTruncatedSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{59.9, "0m"},         {3599, "59m"}, {3600, "1h 0m"}, {90061, "25h 1m"},
                 {std::nan(""), "0m"}, {-1, "0m"},    {1e300, "0m"},   {9.3e18, "0m"}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatsView::formattedListeningTime(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(StatsViewGuiTest, TheTotalsShowPlainNumbersAndOneGenreShowsItsRowWithoutAChart) {
    StatsView::Stats stats;
    stats.totalTracks = 12345;
    stats.tracksPlayed = 7;
    stats.totalListeningTime = 3600;
    stats.topGenres = {{"Jazz", 3}};
    auto page = showPage(fixed(stats));
    EXPECT_EQ(page->totalTracksLabel()->text(), "12345");
    EXPECT_EQ(page->tracksPlayedLabel()->text(), "7");
    EXPECT_EQ(page->listeningTimeLabel()->text(), "1h 0m");
    // A single genre gets no chart, but it must still have its row in the card.
    EXPECT_EQ(page->genreChart(), nullptr);
    EXPECT_EQ(page->genresCard()->findChildren<QWidget*>("genreRow").size(), 1);
    EXPECT_TRUE(page->noPlaysLabel()->isVisible());
    EXPECT_FALSE(page->legend()->isVisible());

    // With Jazz this makes ten genres, more than either part of the card takes: the chart keeps
    // eight and the list five.
    for (int i = 0; i < 9; ++i) {
        stats.topGenres << GenreStats{QString("Genre %1").arg(i), 10 - i};
    }
    // A day with plays is what brings up the legend, which stays hidden while there is no
    // activity.
    stats.dailyActivity = {{QDate::currentDate().startOfDay(), 2}};
    page->setReader(fixed(stats));
    page->loadStats();
    waitForLoad(*page);
    ASSERT_NE(page->genreChart(), nullptr);
    EXPECT_EQ(page->genreChart()->genres().size(), 8);
    EXPECT_EQ(page->genresCard()->findChildren<QWidget*>("genreRow").size(), 5);
    EXPECT_TRUE(page->legend()->isVisible());
}

TEST_F(StatsViewGuiTest, PickingTheShownPeriodDoesNotReload) {
    auto page = showPage(fixed({}));
    EXPECT_EQ(page->picker()->button(page->picker()->currentIndex())->text(), "This Year");
    EXPECT_EQ(page->picker()->width(), StatsView::pickerWidth);
    // Compared with the count so far and not with a fixed number, since showing the page has
    // already loaded once.
    const int loads = page->loadsStarted();
    // Button 2 is the period already shown, so clicking it must not start a load. Button 0 is the
    // week and starts exactly one.
    page->picker()->button(2)->click();
    EXPECT_EQ(page->loadsStarted(), loads);
    page->picker()->button(0)->click();
    EXPECT_EQ(page->loadsStarted(), loads + 1);
    EXPECT_EQ(page->period(), StatsPeriod::Case::week);
}

TEST_F(StatsViewGuiTest, ASlowLoadOvertakenByANewerOneNeverShows) {
    // Built by hand because showPage() waits for the load to finish, and here the second load has
    // to start while the first is still running.
    auto page = std::make_unique<StatsView>(services());
    page->setReader([](DatabaseManager&, StatsPeriod::Case period, const QDateTime&) {
        StatsView::Stats stats;
        if (period == StatsPeriod::Case::year) {
            QThread::msleep(300);
            stats.tracksPlayed = 365;
        } else {
            stats.tracksPlayed = 7;
        }
        return stats;
    });
    page->show(); // starts "This Year"
    page->setPeriod(StatsPeriod::Case::week);
    EXPECT_TRUE(Polling::until([&] { return page->tracksPlayedLabel()->text() == "7"; }));
    // The overlay goes with the newer load and does not wait for the one it overtook.
    EXPECT_FALSE(page->overlay()->isVisible());
    // Longer than the 300 ms the slow reader sleeps, so its 365 has had time to arrive and would
    // show here if it were not dropped.
    Polling::runFor(450);
    EXPECT_EQ(page->tracksPlayedLabel()->text(), "7");
    EXPECT_FALSE(page->isLoading());
}

// The statistics carry only the artist's name, so the page has to look the artist up. All three
// names contain "Lemon", and only an exact match finds the right one.
TEST_F(StatsViewGuiTest, AnArtistRowOpensTheArtistOfExactlyThatName) {
    for (const char* name : {"Bitter Lemon", "Lemon", "Lemonade"}) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.artist = QString(name);
        library.addTrack(m);
    }
    // Confirms the trap: a search limited to one hit returns a different artist, so a page that
    // took the first hit would fail below.
    ASSERT_EQ(ArtistDAO(library.db()).searchArtists("lemon", 1).value(0).name, "Bitter Lemon");
    StatsView::Stats stats;
    stats.topArtists = {{"Lemon", 4, 600}};
    auto page = showPage(fixed(stats));
    QList<Artist> opened;
    // The observer writes to the list declared just above, which outlives this owner because
    // locals are destroyed in reverse order.
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(
        &owner, Notifications::navigateToArtist,
        [&](const Notification& n) { opened << n.object.value<Artist>(); });
    const QList<QPushButton*> rows = page->artistsCard()->findChildren<QPushButton*>("artistRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->cursor().shape(), Qt::PointingHandCursor);
    rows[0]->click();
    EXPECT_TRUE(Polling::until([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.value(0).name, "Lemon");
}

TEST_F(StatsViewGuiTest, TheSevenReadsCountCompletedPlaysOfThePeriod) {
    AudioMetadata m = TestLibrary::metadata("a", "a");
    m.artist = QString("Artist");
    m.duration = 100;
    const std::int64_t id = library.addTrack(m);
    const QDateTime now = QDateTime::currentDateTime();
    // Two plays fall within the week and the third, 40 days back, only within the year. The year
    // has to reach back that far on whatever day the test runs, even in January.
    for (const QDateTime& at : {now.addDays(-1), now.addDays(-3), now.addDays(-40)}) {
        ASSERT_TRUE(library.db().execute("INSERT INTO play_history (track_id, played_at, completed) "
                                         "VALUES (?, ?, 1)",
                                         {id, double(at.toSecsSinceEpoch())}));
    }
    const StatsView::Stats week = StatsView::readStats(library.db(), StatsPeriod::Case::week, now);
    const StatsView::Stats year = StatsView::readStats(library.db(), StatsPeriod::Case::year, now);
    EXPECT_EQ(week.tracksPlayed, 2);
    EXPECT_EQ(year.tracksPlayed, 3);
    // One entry for each day with plays, not for each day of the week.
    EXPECT_EQ(week.dailyActivity.size(), 2);
    EXPECT_EQ(year.topArtists.value(0).name, "Artist");
    // The number of tracks does not depend on the period or on how often they were played.
    EXPECT_EQ(week.totalTracks, 1);
}

// Tracks scanned from real files, a genre set afterwards by another program and picked up by a
// rescan of the changed folder (as the folder watch starts it), then played to their ends.
TEST_F(StatsViewGuiTest, RealPlaysColourTodayAndListTheGenresARetagSet) {
    const QString music = dir.filePath("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    for (const char* name : {"one", "two"}) {
        const QString file = music + "/" + name + ".flac";
        ASSERT_TRUE(QFile::copy(sourceFile, file));
        // Needs the metaflac program to be installed: if it cannot be started, the result is not 0
        // and the test stops here. The old tags are removed first so that the copies carry no
        // genre into the first scan.
        ASSERT_EQ(QProcess::execute("metaflac", {"--remove-all-tags", "--set-tag=TITLE=" + QString(name),
                                                 "--set-tag=ARTIST=Fen", "--set-tag=ALBUM=Marsh", file}),
                  0);
    }
    // Called for its effect alone, since the result is dropped, and placed before the first use of
    // the scanner.
    services();
    scanner->addLibraryPath(music, false);
    scanner->startScan();
    scanner->waitForScans();
    // Both files are in the library and neither has a genre yet, so a genre found later can only
    // come from the rescan.
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM tracks WHERE genre_name IS NULL"), "2");
    ASSERT_EQ(
        QProcess::execute("metaflac", {"--set-tag=GENRE=Folk", music + "/one.flac", music + "/two.flac"}), 0);
    scanner->rescanFileFolders({music});
    scanner->waitForScans();
    ASSERT_EQ(scalar("SELECT group_concat(DISTINCT genre_name) FROM tracks"), "Folk");

    const QList<Track> tracks = TrackDAO(library.db()).getAllTracks();
    ASSERT_EQ(tracks.size(), 2);
    for (const Track& track : tracks) {
        playAndSettle(track);
        // Renders one second more than the file holds, so the track runs to its end and counts as
        // completed.
        render(player_fixture::kFileSeconds + 1);
        ASSERT_TRUE(Polling::until([&] { return player().playbackState() != PlaybackState::playing; }));
        settle();
    }
    library.db().perform([] {});
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM play_history WHERE completed = 1"), "2");

    // No reader is passed, so the figures come from the plays just stored.
    auto page = showPage();
    EXPECT_EQ(page->tracksPlayedLabel()->text(), "2");
    EXPECT_GT(page->heatmap()->levelOf(QDate::currentDate()), 0) << "today's cell is coloured";
    EXPECT_TRUE(page->legend()->isVisible());
    const QList<QWidget*> genres = page->genresCard()->findChildren<QWidget*>("genreRow");
    ASSERT_EQ(genres.size(), 1) << "a single genre is listed, not left out";
    const QList<QLabel*> texts = genres[0]->findChildren<QLabel*>();
    QStringList shown;
    for (const QLabel* label : texts) {
        shown << label->text();
    }
    // Both plays count for Folk, which shows that the rescan gave the genre to both tracks.
    EXPECT_EQ(shown, (QStringList{"Folk", "2"}));

    // A window too narrow for the whole year still shows this week's column.
    page->resize(700, 700);
    const QWidget* cells = page->heatmap()->findChild<QWidget*>("heatmapCells");
    ASSERT_NE(cells, nullptr);
    // The cells must be cut off, yet with their right edge in view, where this week stands.
    // QRect::right() is the last column inside the rectangle, hence width() - 1. Polled because
    // the layout may follow the resize only after some events.
    EXPECT_TRUE(Polling::until([&] {
        const QRect shown = cells->visibleRegion().boundingRect();
        return !shown.isEmpty() && shown.width() < cells->width() && shown.right() == cells->width() - 1;
    }));
}

} // namespace
