// The transport never waits for the database: with the database queue held busy (a scan's batch,
// an index rebuild), play, pause, next and seek still reach the output at once, and the history
// written meanwhile is all there once the database is free again.
#include "support/PlayerManagerFixture.h"

#include "database/DatabaseManager.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace player_fixture;

namespace {

constexpr int kBusyMs = 2000;
// Several times the aim of "at once" (well under 100 ms), for a loaded machine.
constexpr int kReachedWithinMs = 300;

class PlayerManagerBusyDatabaseTest : public PlayerManagerFixture {
protected:
    // Holds the database queue for `kBusyMs` from now.
    void holdDatabase() {
        library.db().dbQueue().async([] { QThread::msleep(kBusyMs); });
    }

    // Milliseconds until `request` has run on the player queue.
    qint64 reached(const std::function<void()>& request) {
        QElapsedTimer timer;
        timer.start();
        request();
        player().playerQueue().sync([] {});
        return timer.elapsed();
    }
};

TEST_F(PlayerManagerBusyDatabaseTest, TransportGoesOnWhileTheDatabaseIsBusy) {
    const Track a = addTrack("a"), b = addTrack("b");
    queue.setQueue({a, b}, 0);
    playAndSettle(a);
    holdDatabase();
    QElapsedTimer busy;
    busy.start();
    EXPECT_LE(reached([&] { player().pause(); }), kReachedWithinMs) << "pause";
    EXPECT_FALSE(player().audioPlayer()->isPlaying());
    EXPECT_LE(reached([&] { player().play(); }), kReachedWithinMs) << "play";
    EXPECT_TRUE(player().audioPlayer()->isPlaying());
    EXPECT_LE(reached([&] { player().next(); }), kReachedWithinMs) << "next";
    EXPECT_EQ(player().currentTrack()->id, b.id);
    EXPECT_LE(reached([&] { player().seek(4.0); }), kReachedWithinMs) << "seek";
    EXPECT_NEAR(player().audioPlayer()->currentTime(), 4.0, 0.05);
    EXPECT_LE(reached([&] { player().toggleFavorite(b); }), kReachedWithinMs) << "favourite";
    EXPECT_LT(busy.elapsed(), kBusyMs) << "all of it while the database was held";

    ASSERT_TRUE(waitUntil([&] { return scalar("SELECT count(*) FROM play_history") == "2"; }, kBusyMs * 3));
    EXPECT_EQ(scalar("SELECT group_concat(track_id) FROM (SELECT track_id FROM play_history ORDER BY id)"),
              QString("%1,%2").arg(a.id).arg(b.id))
        << "in the order played";
    ASSERT_TRUE(
        waitUntil([&] { return scalar("SELECT is_favorite FROM tracks WHERE id = ?", {b.id}) == "1"; }));
    ASSERT_TRUE(waitUntil([&] { return player().currentTrack() && player().currentTrack()->isFavorite; }))
        << "the current track is read back";
}

} // namespace
