/*
 * Drives the radio station page through a real widget and checks it against the database, the
 * radio manager and the playback queue. Each test fills the library with tracks, sets their genres
 * where it needs matches, then opens a page for one built-in station and waits for it to load. The
 * page and the test share one lazily built manager, so a click on the page's button shows up in
 * the manager and queue that the test inspects. Page work finishes asynchronously, so state is
 * polled rather than read once after most actions.
 */
#include "views/library/RadioStationView.h"

#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableView.h"
#include "database/TrackDAO.h"
#include "playback/RadioManager.h"
#include "playback/StationAvailability.h"
#include "support/QtPrinters.h"
#include "ui/Symbols.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/LibraryRows.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RadioStationViewGuiTest : public LibraryPageFixture {
protected:
    RadioManager& radio() {
        if (!radioManager) {
            // Built on first use and then reused. The callback captures the fixture, so a track
            // chosen by the manager plays on the fixture's own player.
            radioManager = std::make_unique<RadioManager>(library.db(), queue,
                                                          [this](const Track& t) { player().playTrack(t); });
        }
        return *radioManager;
    }
    std::unique_ptr<RadioStationView> showPage(const RadioStation& station) {
        AppServices s = services();
        s.radio = &radio();
        auto page = std::make_unique<RadioStationView>(s, station);
        page->resize(900, 600);
        page->show();
        // A timeout is recorded as a failure but the page is still returned, so the caller's
        // checks run as well.
        EXPECT_TRUE(Polling::until([&] { return !page->isLoading(); }));
        Polling::runFor(10);
        return page;
    }
    static const RadioStation& station(const QString& id) {
        for (const RadioStation& s : RadioStation::builtInStations()) {
            if (s.id == id) {
                return s;
            }
        }
        throw std::runtime_error("no such station");
    }
    // Both numbers are positions in id order, not ids: from 15 with count 5 skips fifteen tracks
    // and changes the next five. LIMIT precedes OFFSET in the SQL, so count is bound before from.
    void setGenre(const QString& genre, qsizetype from, qsizetype count) {
        ASSERT_TRUE(library.db().execute("UPDATE tracks SET genre_name = ? WHERE id IN "
                                         "(SELECT id FROM tracks ORDER BY id LIMIT ? OFFSET ?)",
                                         {genre, count, from}));
    }
    // The station stops while the fixture is still intact, and the manager object outlives the
    // base teardown.
    void TearDown() override {
        if (radioManager) {
            radioManager->stopStation();
        }
        LibraryPageFixture::TearDown();
        radioManager.reset();
    }
    std::unique_ptr<RadioManager> radioManager;
};

TEST_F(RadioStationViewGuiTest, TheCountFromTheGenreNamesEqualsTheTrackScanForEveryStation) {
    LibraryRows::addNumbered(library, 120);
    const QStringList genres = {"Rock",      "hard rock", "Indie Pop",   "Jazz Fusion", "Synth-Pop",
                                "Classical", "Hip-Hop",   "Drum & Bass", "Metalcore",   "Lo-Fi",
                                "Folk",      "Ambient",   "ROCK & Roll", "Électro",     "Country",
                                "Blues",     "R&B",       "Reggae",      "Punk Rock",   "Soul",
                                "Techno",    "House",     "Trance",      "K-Pop"};
    // 24 genres times 5 tracks covers all 120 rows, so no track keeps its initial genre. The names
    // mix case, punctuation and an accented letter, where two ways of matching could differ.
    for (qsizetype i = 0; i < genres.size(); ++i) {
        setGenre(genres[i], i * 5, 5);
    }
    TrackDAO dao(library.db());
    const QList<GenreTrackCount> counts = dao.getGenreTrackCounts();
    for (const RadioStation& s : RadioStation::builtInStations()) {
        SCOPED_TRACE(s.id.toStdString());
        EXPECT_EQ(StationAvailability::countTracks(counts, s),
                  dao.countTracksByGenres(s.keywords, RadioStation::excludedKeywords(s)));
    }
    auto page = showPage(station("jazz"));
    EXPECT_EQ(page->countLabel()->text(),
              RadioStationView::countText(dao.countTracksByGenres(
                  station("jazz").keywords, RadioStation::excludedKeywords(station("jazz")))));
    // The table lists at most 20 tracks, while the label gives the full count.
    EXPECT_EQ(page->table()->model()->rowCount(), std::min<qsizetype>(page->trackCount(), 20));
}

TEST_F(RadioStationViewGuiTest, AStationWithoutMatchesShowsNoneAndDoesNotStart) {
    LibraryRows::addNumbered(library, 5);
    auto page = showPage(station("jazz"));
    EXPECT_EQ(page->countLabel()->text(), "0 tracks available");
    EXPECT_EQ(page->table()->model()->rowCount(), 0);
    page->actionButton()->click();
    EXPECT_FALSE(radio().isActive());
    EXPECT_EQ(page->actionButton()->text(), "Start Radio");
}

TEST_F(RadioStationViewGuiTest, WhileItRunsThePageShowsTheQueueAndPlaysAnEntryByItsQueueIndex) {
    for (int i = 0; i < 6; ++i) {
        addTrack(QString("jazz %1").arg(QChar('f' - i))); // titles in the opposite order of the ids
    }
    setGenre("Jazz", 0, 6);
    auto page = showPage(station("jazz"));
    EXPECT_EQ(page->countLabel()->text(), "6 tracks available");
    EXPECT_EQ(page->actionButton()->text(), "Start Radio");
    page->actionButton()->click();
    settle();
    EXPECT_TRUE(Polling::until([&] { return page->isRunning() && page->table()->model()->rowCount() == 6; }));
    EXPECT_EQ(page->actionButton()->text(), "Stop Radio");
    EXPECT_EQ(Symbols::symbolName(page->actionButton()), "stop.fill");

    TrackTableView* table = page->table();
    table->sortByColumn(TrackTableColumns::section(TrackTableColumn::title), Qt::AscendingOrder);
    // Titles run from "jazz f" down to "jazz a", so row 3 after sorting is "jazz d", the third
    // track added. Table row and insertion position therefore differ, and a page that passed on
    // the bare row could pick the wrong track.
    const Track wanted = table->displayedTracks().at(3);
    const QModelIndex cell = table->model()->index(3, TrackTableColumns::section(TrackTableColumn::title));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    settle();
    // The expected index is looked up by track id, so the test assumes nothing about the queue's
    // order.
    const QList<Track> inQueue = queue.queue();
    int expected = -1;
    for (int i = 0; i < inQueue.size(); ++i) {
        if (inQueue[i].id == wanted.id) {
            expected = i;
            break;
        }
    }
    EXPECT_TRUE(Polling::until([&] { return queue.currentIndex() == expected; }));
    // Stops the test here if nothing is playing, because the next line dereferences the current
    // track.
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, wanted.id);
    EXPECT_EQ(queue.queue().size(), 6) << "the queue stays";

    page->actionButton()->click();
    settle();
    EXPECT_TRUE(Polling::until([&] { return !page->isRunning() && !page->isLoading(); }));
    EXPECT_EQ(page->actionButton()->text(), "Start Radio");
}

} // namespace
