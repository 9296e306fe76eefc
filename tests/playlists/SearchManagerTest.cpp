/*
 * Runs SearchManager against a small library in a test database. Text goes in through
 * setSearchText and performSearch, the queries run on the database's own queue, and results come
 * back through searchResultsChanged while a test spins the event loop. A statement trace keeps the
 * SQL that was run, so the tests can count queries as well as look at results. Where a search has
 * to stay pending, a test blocks the database queue with a semaphore and releases it later.
 */
#include "playlists/SearchManager.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace {

class SearchManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        add("Blue Moon", "Night Band", "Deep Blue");
        add("Blues Again", "Night Band", "Deep Blue");
        add("Moonlight", "Sun Ra Trio", "Moonrise");
        add("Red", "Bluegrass Boys", "Fields");
        // Set after the four adds, so their statements are not in the list. The queue runs its
        // work on another thread, hence the lock around the list.
        lib.db().setStatementTrace([this](const QString& sql) {
            std::lock_guard lock(mutex);
            statements << sql;
        });
    }
    // The trace uses the mutex and the list, which are destroyed before lib because they are
    // declared after it, so it has to be taken off first.
    void TearDown() override { lib.db().setStatementTrace({}); }
    void add(const QString& title, const QString& artist, const QString& album) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.artist = artist;
        m.album = album;
        ASSERT_GT(lib.addTrack(m), 0);
    }
    // How many of the statements run so far read each kind.
    QString searchesRun() {
        std::lock_guard lock(mutex);
        return QString("tracks %1, albums %2, artists %3")
            .arg(statements.filter("tracks_fts MATCH").size())
            .arg(statements.filter("FROM albums\nWHERE title LIKE").size())
            .arg(statements.filter("FROM artists\nWHERE name LIKE").size());
    }
    // Only starts the wait; the caller has to run the event loop before a result can arrive.
    void type(const QString& text) {
        search.setSearchText(text);
        search.performSearch();
    }
    QStringList trackTitles() {
        QStringList titles;
        for (const Track& t : search.searchResults().tracks) {
            titles << t.title;
        }
        return titles;
    }

    TestLibrary lib;
    SearchManager search{lib.db()};
    QSignalSpy published{&search, &SearchManager::searchResultsChanged};
    std::mutex mutex;
    QStringList statements;
};

TEST_F(SearchManagerTest, TypingWithinTheWaitRunsOneSearchForTheLastText) {
    QSignalSpy searching(&search, &SearchManager::isSearchingChanged);
    type("b");
    type("bl");
    type("blue");
    // Still inside the wait that the last text started, so no statement may have run yet.
    QTest::qWait(SearchManager::debounceMilliseconds / 2);
    EXPECT_EQ(searchesRun(), "tracks 0, albums 0, artists 0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() > 0; }, 10000));
    // Long enough for a stray search for "b" or "bl" to show up as a second signal.
    QTest::qWait(SearchManager::debounceMilliseconds * 2);
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(searchesRun(), "tracks 1, albums 1, artists 1");
    // "Red" is found through its artist, Bluegrass Boys: the word only has to begin with "blue".
    EXPECT_EQ(trackTitles(), QStringList({"Blue Moon", "Blues Again", "Red"}));
    ASSERT_EQ(search.searchResults().albums.size(), 2);
    EXPECT_EQ(search.searchResults().albums[0].title, "Deep Blue");
    EXPECT_EQ(search.searchResults().albums[1].title, "Fields") << "by its artist";
    ASSERT_EQ(search.searchResults().artists.size(), 1);
    EXPECT_EQ(search.searchResults().artists[0].name, "Bluegrass Boys");
    EXPECT_FALSE(search.isSearching());
    EXPECT_EQ(searching.size(), 2) << "true when querying starts, false when published";
}

TEST_F(SearchManagerTest, BlankTextEmptiesAtOnceWithoutAQuery) {
    type("moon");
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 1; }, 10000));
    ASSERT_FALSE(search.searchResults().isEmpty());
    const QString before = searchesRun();
    type(QString::fromUtf8(" \t\u00a0 "));
    EXPECT_TRUE(search.searchResults().isEmpty());
    EXPECT_FALSE(search.isSearching());
    // Counted before the event loop runs again, so the second signal must have come from within
    // the call.
    EXPECT_EQ(published.size(), 2);
    QTest::qWait(SearchManager::debounceMilliseconds * 2);
    EXPECT_EQ(searchesRun(), before);
    EXPECT_EQ(published.size(), 2);
}

TEST_F(SearchManagerTest, TextAroundWordsIsSearchedUntrimmed) {
    type(" Blue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 1; }, 10000));
    EXPECT_EQ(trackTitles(), QStringList({"Blue Moon", "Blues Again", "Red"})) << "the track search trims";
    // "Deep Blue" contains " Blue" with its blank. "Fields" dropped out, since nothing stands
    // before "Bluegrass" in its artist's name, and the artist itself is missed for the same
    // reason.
    ASSERT_EQ(search.searchResults().albums.size(), 1) << "albums match the leading blank";
    EXPECT_TRUE(search.searchResults().artists.isEmpty());
}

TEST_F(SearchManagerTest, ClearWhileQueryingPublishesNothingAfterwards) {
    QSemaphore release;
    // Occupies the queue until the semaphore is released, so the search below can start but not
    // get its answer.
    lib.db().dbQueue().async([&] { release.acquire(); });
    type("moon");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.isSearching(); }, 10000));
    search.clear();
    EXPECT_EQ(search.searchText(), "");
    EXPECT_FALSE(search.isSearching());
    // Taken after clear, so a signal sent by clear itself does not count.
    const qsizetype afterClear = published.size();
    release.release();
    // Clearing does not take back queries already queued. They still run, and their results have
    // to be dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchesRun() == "tracks 1, albums 1, artists 1"; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(published.size(), afterClear);
    EXPECT_TRUE(search.searchResults().isEmpty());
    EXPECT_FALSE(search.isSearching());
}

TEST_F(SearchManagerTest, AHeldBackSearchIsOvertakenByTheNewerOne) {
    QSemaphore release;
    lib.db().dbQueue().async([&] { release.acquire(); });
    type("blue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.isSearching(); }, 10000));
    type("moon");
    // The newer search starts querying too, and waits behind the older one.
    QTest::qWait(SearchManager::debounceMilliseconds * 2);
    EXPECT_TRUE(search.isSearching());
    EXPECT_EQ(published.size(), 0);
    release.release();
    // Both searches reach the database, the older one first; only the results for "moon" may be
    // published.
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchesRun() == "tracks 2, albums 2, artists 2"; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() > 0; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(trackTitles(), QStringList({"Blue Moon", "Moonlight"}));
    EXPECT_FALSE(search.isSearching());
}

TEST_F(SearchManagerTest, EachKindIsCappedAtOneHundred) {
    for (int i = 0; i < 120; ++i) {
        // Padded to three digits so that the order by name is also the order by number: 000 to 119
        // are added and the cap keeps 000 to 099.
        const QString n = QString("%1").arg(i, 3, 10, QLatin1Char('0'));
        add("Many " + n, "Many Artist " + n, "Many Album " + n);
    }
    type("many");
    ASSERT_TRUE(QTest::qWaitFor([&] { return published.size() == 1; }, 10000));
    const SearchResults& r = search.searchResults();
    ASSERT_EQ(r.tracks.size(), 100);
    EXPECT_EQ(r.albums.size(), 100);
    EXPECT_EQ(r.artists.size(), 100);
    EXPECT_EQ(r.tracks.first().title, "Many 000");
    EXPECT_EQ(r.tracks.last().title, "Many 099");
}

} // namespace
