/*
 * Fills the scrobble queue with plain SQL and checks how LastFMScrobbleDAO reads it back: oldest
 * play first, no more than the limit, with a missing album kept apart from a present one. The last
 * check maps a single hand-made row without the database.
 */
#include "database/LastFMScrobbleDAO.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(LastFMScrobbleDAOTest, TheQueueComesOldestPlayFirstUpToTheLimit) {
    TestLibrary lib;
    LastFMScrobbleDAO dao(lib.db());
    EXPECT_TRUE(dao.getPendingScrobbles(50).isEmpty());
    // Queued in shuffled order: the order comes from the play times, not from the ids.
    std::vector<int> order(60);
    for (int i = 0; i < 60; ++i) {
        order[i] = i;
    }
    // The fixed seed gives the same insertion order on each run with one standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        // Odd tracks have an album and even ones NULL. Every row shares one created_at, so only
        // timestamp, 1000 + i, can give the order.
        ASSERT_TRUE(lib.db().execute("INSERT INTO lastfm_scrobble_queue (track_title, artist, album, timestamp, "
                                     "created_at)\nVALUES (?, ?, ?, ?, ?)",
                                     {QString("t%1").arg(i), "Artist", i % 2 ? DatabaseValue("Album") : DatabaseValue(),
                                      1000.0 + i, 5000.0}));
    }
    const QList<PendingScrobble> pending = dao.getPendingScrobbles(50);
    ASSERT_EQ(pending.size(), 50);
    for (int i = 0; i < 50; ++i) {
        // Of 60 queued plays the limit keeps t0 to t49, so it must apply after sorting.
        EXPECT_EQ(pending[i].trackTitle, QString("t%1").arg(i));
        EXPECT_EQ(pending[i].timestamp.toSecsSinceEpoch(), 1000 + i);
        EXPECT_EQ(pending[i].album.has_value(), i % 2 == 1);
        EXPECT_GT(pending[i].id, 0);
    }
    EXPECT_FALSE(LastFMScrobbleDAO::scrobbleFromRow({{"id", 1}, {"track_title", "t"}, {"artist", "a"}, {"timestamp", 5}}))
        << "an integer timestamp is no time";
}

} // namespace
