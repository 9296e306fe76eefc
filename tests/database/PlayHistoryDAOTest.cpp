/*
 * Records plays at chosen times in the past and checks the two lists PlayHistoryDAO builds from
 * them, recently played and most played. Both draw on the history rows, so a play that was started
 * but not completed counts as well. The later tests cover history whose track is gone, either left
 * behind by a delete without foreign keys or removed along with the track.
 */
#include "database/PlayHistoryDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

// Gives each track as "title:count", so one comparison covers both the order and the play count
// the query filled in.
QStringList summary(const QList<Track>& tracks) {
    QStringList result;
    for (const Track& t : tracks) {
        result << QString("%1:%2").arg(t.title).arg(t.playCount);
    }
    return result;
}

class PlayHistoryDAOTest : public ::testing::Test {
protected:
    // Goes through the same two calls as a real play: the start returns the id of the new history
    // row, and completion is marked on that row, not on the track.
    void play(std::int64_t track, int secondsAgo, bool completed) {
        const auto row = dao.recordPlayStart(track, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
        ASSERT_TRUE(row);
        if (completed) {
            ASSERT_TRUE(dao.markCompleted(*row));
        }
    }
    TestLibrary lib;
    PlayHistoryDAO dao{lib.db()};
};

TEST_F(PlayHistoryDAOTest, RecentlyAndMostPlayedCountEveryStartedPlay) {
    const auto a = lib.addTrack("a", "A");
    const auto b = lib.addTrack("b", "B");
    const auto c = lib.addTrack("c", "C");
    lib.addTrack("never", "Never");
    // A stored count unlike any history count shows which of the two a list returns.
    ASSERT_TRUE(lib.db().execute("UPDATE tracks SET play_count = 50"));
    play(a, 500, true);
    play(a, 400, true);
    play(a, 300, false);
    play(b, 100, false); // skipped at once: still listed
    play(c, 200, true);
    play(c, 250, false);
    play(b, 600, true);
    // The latest starts were 100 seconds ago for B, 200 for C and 300 for A. Each track is listed
    // once, by its latest play, with its stored count of 50.
    EXPECT_EQ(summary(dao.getRecentlyPlayedTracks(10)), QStringList({"B:50", "C:50", "A:50"}));
    EXPECT_EQ(summary(dao.getRecentlyPlayedTracks(1)), QStringList({"B:50"}));
    // The history count replaces the stored play count; equal counts go most recently played first.
    EXPECT_EQ(summary(dao.getMostPlayedTracks(10)), QStringList({"A:3", "B:2", "C:2"}));
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM play_history WHERE completed = 1"), "4");
}

TEST_F(PlayHistoryDAOTest, MostPlayedSkipsHistoryOfTracksThatAreGoneAndStillFillsTheLimit) {
    const auto a = lib.addTrack("a", "A");
    const auto b = lib.addTrack("b", "B");
    const auto gone = lib.addTrack("gone", "Gone");
    play(a, 300, true);
    play(b, 200, true);
    play(b, 100, true);
    for (int i = 0; i < 4; ++i) {
        play(gone, 50 + i, true);
    }
    // The sqlite3 program keeps foreign keys off, as a file written elsewhere may have been.
    lib.sqlite3(QStringLiteral("DELETE FROM tracks WHERE id = %1").arg(gone));
    ASSERT_EQ(lib.scalar("SELECT count(*) FROM tracks"), "2");
    ASSERT_EQ(lib.scalar("SELECT count(*) FROM play_history"), "7");
    // The missing track has the most plays, 4. If the limit were applied before such rows are
    // dropped, it would take one of the two places and A would be lost.
    EXPECT_EQ(summary(dao.getMostPlayedTracks(2)), QStringList({"B:2", "A:1"}));
    EXPECT_EQ(summary(dao.getMostPlayedTracks(1)), QStringList({"B:2"}));
}

TEST_F(PlayHistoryDAOTest, DeletingATrackRemovesItsHistory) {
    const auto a = lib.addTrack("a", "A");
    play(a, 10, true);
    ASSERT_TRUE(lib.db().execute("DELETE FROM tracks WHERE id = ?", {a}));
    EXPECT_TRUE(dao.getRecentlyPlayedTracks(10).isEmpty());
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM play_history"), "0");
    EXPECT_FALSE(dao.recordPlayStart(a, QDateTime::currentDateTimeUtc())) << "foreign key";
    // The history is empty by now, so no row can match; marking nothing is reported as a failure.
    EXPECT_FALSE(dao.markCompleted(0));
}

} // namespace
