/*
 * Tests the pager that reads the song list in pages of 500 off the test's thread and reports rows
 * by signal. One helper wraps the real source, records each page read and can hold one after its
 * rows are fetched, so a test can change the library at exactly that moment. Another rebuilds the
 * visible list from the signals alone, and it must end up with the same ids in the same order as
 * the pager. The tests cover where paging stops, repeated requests, reloads that overtake a read,
 * and tag edits.
 */
#include "views/library/SongsPager.h"

#include "database/TrackDAO.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"
#include "views/library/LibraryRows.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The library's rows, with every page read noted and reads at one offset held until released. A held
// read has already read its rows, as a read overtaken by a change of the library has.
class RecordingSource {
public:
    explicit RecordingSource(DatabaseManager& db) : library_(SongsPager::Source::library(db)) {}

    SongsPager::Source source() {
        // Only the page reader is replaced; the rest of the source still goes straight to the
        // library. The lambda keeps a pointer to this recorder, which must therefore outlive the
        // pager's reads.
        SongsPager::Source s = library_;
        s.page = [this](std::int64_t limit, std::int64_t offset) {
            // The rows are fetched before the lock is taken and before any hold, so a held read
            // carries what the library contained earlier, however it changes meanwhile.
            QList<Track> rows = library_.page(limit, offset);
            std::unique_lock lock(mutex_);
            // Noted before the hold, so a read that is still held already counts in reads().
            reads_.push_back({limit, offset});
            if (heldOffset_ == offset) {
                holding_ = true;
                changed_.notify_all();
                // Waiting gives up the mutex, so release() and holding() can take it from the
                // test's thread. The condition is checked again after every wake-up, so a stray
                // one does not let the read through.
                changed_.wait(lock, [this, offset] { return heldOffset_ != offset; });
                holding_ = false;
            }
            return rows;
        };
        return s;
    }

    // Set this before the read is asked for: a read that has already passed the check is not
    // stopped.
    void holdAt(std::int64_t offset) {
        std::lock_guard lock(mutex_);
        heldOffset_ = offset;
    }
    // True once the held read has its rows. Tests wait for this before changing the library, or
    // the read might still see the new state.
    bool holding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        // No page starts at -1, so this value holds nothing.
        heldOffset_ = -1;
        changed_.notify_all();
    }
    // Returns a copy made under the lock, as the pager may be adding reads from another thread.
    std::vector<std::pair<std::int64_t, std::int64_t>> reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    SongsPager::Source library_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t heldOffset_ = -1;
    bool holding_ = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> reads_;
};

// The rows a page shows, kept from the pager's signals alone (the pager keeps only their ids).
class ShownRows {
public:
    // The connections name no receiver and last as long as the pager, so the pager must not signal
    // once this object is gone.
    explicit ShownRows(SongsPager& pager) {
        // A reload replaces the whole list, so rows from before it must not remain.
        QObject::connect(&pager, &SongsPager::reloaded, [this](const QList<CompactTrack>& rows) {
            tracks.clear();
            append(rows);
        });
        QObject::connect(&pager, &SongsPager::appended, [this](qsizetype from, const QList<CompactTrack>& rows) {
            EXPECT_EQ(from, tracks.size()) << "a page follows the rows before it";
            append(rows);
        });
        // The two lists run in parallel: fresh[i] belongs at position rows[i]. An id check makes
        // sure that an update never puts a different track in a row.
        QObject::connect(&pager, &SongsPager::rowsChanged,
                         [this](const QList<qsizetype>& rows, const QList<Track>& fresh) {
                             ASSERT_EQ(rows.size(), fresh.size());
                             for (qsizetype i = 0; i < rows.size(); ++i) {
                                 ASSERT_LT(rows[i], tracks.size());
                                 EXPECT_EQ(tracks[rows[i]].id, fresh[i].id);
                                 tracks[rows[i]] = fresh[i];
                             }
                         });
    }

    QList<Track> tracks;

private:
    void append(const QList<CompactTrack>& rows) {
        for (const CompactTrack& row : rows) {
            tracks << row.track();
        }
    }
};

class SongsPagerTest : public ::testing::Test {
protected:
    void loadFirstPage(SongsPager& pager) {
        pager.loadTracks();
        ASSERT_TRUE(Polling::until([&] { return !pager.isReloading(); }));
    }
    // Asks for pages, as the table does while its last rows are drawn, until everything is loaded.
    void pageToTheEnd(SongsPager& pager) {
        // The limit of 100 rounds makes a pager that never finishes fail the last check instead of
        // looping for ever.
        for (int guard = 0; guard < 100 && !pager.hasLoadedAll(); ++guard) {
            pager.loadMoreTracks();
            ASSERT_TRUE(Polling::until([&] { return !pager.isLoadingMore(); }));
        }
        ASSERT_TRUE(pager.hasLoadedAll());
    }
    // The expected order, read in one go without the pager.
    QList<std::int64_t> libraryIds() { return LibraryRows::ids(TrackDAO(lib.db()).getAllTracks()); }

    TestLibrary lib;
    // Declared after the library because it is built on that library's database.
    RecordingSource recording{lib.db()};
};

// After the first page the count decides: 500 rows out of 500 need no second read. Later a short
// page is the end, so 501 stops at the second page with its single row, while 1000 fills two pages
// and needs a third, empty read at offset 1000 to find out.
TEST_F(SongsPagerTest, PagesOfFiveHundredUntilOneComesShortOrTheFirstHoldsTheCount) {
    using Reads = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const std::pair<int, Reads> cases[] = {
        {0, {{500, 0}}},
        {500, {{500, 0}}},
        {501, {{500, 0}, {500, 500}}},
        {1000, {{500, 0}, {500, 500}, {500, 1000}}},
    };
    int added = 0;
    for (const auto& [size, expected] : cases) {
        // The sizes rise, so each case adds only what is missing: going from 500 to 501 adds one
        // track, numbered on from the last.
        LibraryRows::addNumbered(lib, size - added, added);
        added = size;
        RecordingSource source(lib.db());
        SongsPager pager(source.source());
        ShownRows shown(pager);
        loadFirstPage(pager);
        EXPECT_EQ(pager.totalCount(), size);
        pageToTheEnd(pager);
        EXPECT_EQ(source.reads(), expected) << size;
        EXPECT_EQ(pager.ids(), libraryIds()) << "album order, every row once: " << size;
        EXPECT_EQ(LibraryRows::ids(shown.tracks), pager.ids()) << size;
        pager.loadMoreTracks();
        EXPECT_FALSE(pager.isLoadingMore()) << "nothing more is read once complete";
    }
}

TEST_F(SongsPagerTest, ManyNearEndCallsDuringAReadStartOneRead) {
    LibraryRows::addNumbered(lib, 1200);
    SongsPager pager(recording.source());
    loadFirstPage(pager);
    recording.holdAt(500);
    for (int i = 0; i < 20; ++i) {
        pager.loadMoreTracks();
        // Running events between the calls gives a second read every chance to start if the pager
        // would allow one.
        Polling::runFor(1);
    }
    ASSERT_TRUE(Polling::until([&] { return recording.holding(); }));
    recording.release();
    ASSERT_TRUE(Polling::until([&] { return !pager.isLoadingMore(); }));
    // One read for the first page and one for all twenty calls, which leaves 1000 of the 1200 rows
    // loaded.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{500, 0}, {500, 500}};
    EXPECT_EQ(recording.reads(), expected);
    EXPECT_EQ(pager.ids().size(), 1000);
}

// The held page was counted from the old rows. Added to the reloaded list it could repeat or skip
// tracks, so the pager has to discard it when it arrives late.
TEST_F(SongsPagerTest, AReloadDuringAPageReadDropsThatPage) {
    LibraryRows::addNumbered(lib, 1200);
    SongsPager pager(recording.source());
    ShownRows shown(pager);
    loadFirstPage(pager);
    recording.holdAt(500);
    pager.loadMoreTracks();
    ASSERT_TRUE(Polling::until([&] { return recording.holding(); }));
    // The library changes under the held read, and the page reloads.
    ASSERT_TRUE(
        lib.db().execute("DELETE FROM tracks WHERE id IN (SELECT id FROM tracks ORDER BY id LIMIT 50)"));
    pager.loadTracks();
    pager.loadMoreTracks(); // during the reload: the old rows give no offset
    Polling::runFor(50);
    recording.release();
    ASSERT_TRUE(Polling::until([&] { return !pager.isReloading() && !pager.isLoadingMore(); }));
    // Gives the dropped page time to turn up after all, which the comparisons below would show.
    Polling::runFor(50);
    EXPECT_EQ(pager.ids(), libraryIds().mid(0, 500));
    EXPECT_EQ(LibraryRows::ids(shown.tracks), pager.ids());
    // 1200 less the 50 deleted: the total is counted again with the reload.
    EXPECT_EQ(pager.totalCount(), 1150);
    pageToTheEnd(pager);
    EXPECT_EQ(pager.ids(), libraryIds());
    EXPECT_EQ(LibraryRows::ids(shown.tracks), pager.ids());
}

TEST_F(SongsPagerTest, ChangedTagsReplaceOnlyTheNamedLoadedRows) {
    LibraryRows::addNumbered(lib, 700);
    SongsPager pager(recording.source());
    ShownRows shown(pager);
    loadFirstPage(pager);
    const QList<Track> before = shown.tracks;
    const std::int64_t loaded = before.at(10).id;
    // With 700 tracks only the first 500 are loaded, so position 600 is in the library but not in
    // the pager.
    const std::int64_t notLoaded = libraryIds().at(600);
    TrackDAO dao(lib.db());
    TrackTagChanges retitle;
    retitle.title = QStringLiteral("Renamed");
    ASSERT_TRUE(dao.updateTrackTags(loaded, retitle));
    ASSERT_TRUE(dao.updateTrackTags(notLoaded, retitle));

    QList<QList<qsizetype>> signalled;
    QObject::connect(&pager, &SongsPager::rowsChanged,
                     [&](const QList<qsizetype>& rows, const QList<Track>&) { signalled << rows; });
    // No ids, ids as text and ids under another key: each must be passed over without a signal.
    const QVariantMap ignored[] = {
        {}, {{"trackIds", QString("1,2")}}, {{"other", QVariant::fromValue(QList<qint64>{loaded})}}};
    for (const QVariantMap& info : ignored) {
        pager.refreshTracks(info);
    }
    Polling::runFor(100);
    EXPECT_TRUE(signalled.isEmpty());
    EXPECT_EQ(shown.tracks.at(10).title, before.at(10).title);

    pager.refreshTracks({{"trackIds", QVariant::fromValue(QList<qint64>{notLoaded, loaded})}});
    ASSERT_TRUE(Polling::until([&] { return !signalled.isEmpty(); }));
    // One signal with one position. The id that is not loaded yet is left out, although it was
    // named first.
    EXPECT_EQ(signalled, QList<QList<qsizetype>>({{10}}));
    EXPECT_EQ(pager.ids(), LibraryRows::ids(before)) << "length and order stay";
    EXPECT_EQ(LibraryRows::ids(shown.tracks), LibraryRows::ids(before));
    EXPECT_EQ(shown.tracks.at(10).title, QString("Renamed"));
    EXPECT_EQ(shown.tracks.at(11).title, before.at(11).title);
}

TEST_F(SongsPagerTest, ATagChangeDuringAPageReadIsNotUndoneByThatPage) {
    LibraryRows::addNumbered(lib, 700);
    SongsPager pager(recording.source());
    ShownRows shown(pager);
    loadFirstPage(pager);
    recording.holdAt(500);
    pager.loadMoreTracks();
    ASSERT_TRUE(Polling::until([&] { return recording.holding(); }));
    // The held page already holds the old title of a row it brings.
    const std::int64_t edited = libraryIds().at(650);
    TrackTagChanges retitle;
    retitle.title = QStringLiteral("Renamed");
    ASSERT_TRUE(TrackDAO(lib.db()).updateTrackTags(edited, retitle));
    // The ids come here as a list of variants, where the test above passes a typed list; both
    // forms have to be understood.
    pager.refreshTracks({{"trackIds", QVariantList{QVariant::fromValue(edited)}}});
    Polling::runFor(50);
    recording.release();
    ASSERT_TRUE(Polling::until([&] { return shown.tracks.size() == 700; }));
    // Allows for a new title that arrives after the page itself has been added.
    Polling::runFor(100);
    EXPECT_EQ(pager.ids().at(650), edited);
    EXPECT_EQ(shown.tracks.at(650).id, edited);
    EXPECT_EQ(shown.tracks.at(650).title, QString("Renamed"));
}

} // namespace
