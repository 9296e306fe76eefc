#include "support/PlayerManagerFixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Play counting at the delay the program really uses, measured on the wall clock.
class PlayerManagerCountingTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        playCountDelay = PlayerManager::kPlayCountDelaySeconds;
    }

    static constexpr int kDelayMs = static_cast<int>(PlayerManager::kPlayCountDelaySeconds * 1000);

    static double now() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

    QString playCount(const Track& track) {
        return scalar("SELECT play_count FROM tracks WHERE id = ?", {track.id});
    }
    // Seconds since 1970, to the millisecond; 0 when never played.
    double lastPlayed(const Track& track) {
        const QString ms =
            scalar("SELECT CAST(round(last_played * 1000) AS INTEGER) FROM tracks WHERE id = ?", {track.id});
        return ms.toLongLong() / 1000.0;
    }
};

TEST_F(PlayerManagerCountingTest, ATrackPlayingFiveSecondsCountsOnceWithItsTime) {
    const Track a = addTrack("a");
    ASSERT_EQ(lastPlayed(a), 0.0);
    const double before = now();
    QElapsedTimer sinceStart;
    sinceStart.start();
    playAndSettle(a);

    spin(kDelayMs - 1000);
    if (sinceStart.elapsed() < kDelayMs - 100) { // a stalled machine may already be past the mark
        EXPECT_EQ(playCount(a), "0") << "counted before the delay";
    }
    ASSERT_TRUE(waitUntil([&] { return playCount(a) == "1"; }, kDelayMs));
    EXPECT_GE(sinceStart.elapsed(), kDelayMs);
    const double stamped = lastPlayed(a);
    EXPECT_GE(stamped, before + PlayerManager::kPlayCountDelaySeconds - 0.5);
    EXPECT_LE(stamped, now());

    spin(kDelayMs + 500); // keeps playing: the start counts once, not every five seconds
    EXPECT_EQ(playCount(a), "1");
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
}

// A start that is no longer current and playing at the five-second mark is not counted; what
// takes its place counts for its own start.
TEST_F(PlayerManagerCountingTest, AStartEndedOrPausedBeforeFiveSecondsIsNotCounted) {
    enum class Action { pauseStaysPaused, pauseThenResume, stop, skipToNext };
    struct Case {
        const char* name;
        Action action;
        const char* firstCount;
        const char* secondCount;
    };
    const Case cases[] = {
        {"paused and still paused", Action::pauseStaysPaused, "0", "0"},
        {"paused, resumed before the mark", Action::pauseThenResume, "1", "0"},
        {"stopped", Action::stop, "0", "0"},
        {"skipped to the next track", Action::skipToNext, "0", "1"},
    };
    for (const Case& c : cases) {
        const Track first = addTrack(QString("first %1").arg(c.name));
        const Track second = addTrack(QString("second %1").arg(c.name));
        queue.setQueue({first, second}, 0);
        player().play();
        settle();
        ASSERT_EQ(player().playbackState(), PlaybackState::playing) << c.name;
        spin(1000);
        switch (c.action) {
        case Action::pauseStaysPaused:
            player().pause();
            break;
        case Action::pauseThenResume:
            player().pause();
            settle();
            spin(1000);
            player().play();
            break;
        case Action::stop:
            player().stop();
            break;
        case Action::skipToNext:
            player().next();
            break;
        }
        settle();
        // Past the first start's mark and, for a skip, past the second start's too.
        spin(kDelayMs + 1500);
        EXPECT_EQ(playCount(first), c.firstCount) << c.name;
        EXPECT_EQ(playCount(second), c.secondCount) << c.name;
        EXPECT_EQ(lastPlayed(first) > 0, QString(c.firstCount) == "1") << c.name;
        player().stop();
        settle();
    }
}

} // namespace
