/*
 * Checks the position and length that a progress manager shows for a player and its queue. Most
 * tests create the manager with start(), move the player or the offline output, let events run and
 * then read the values. The manager has to ask the player, or the queue's current track when there
 * is no player, and not to repeat what a time notice carries.
 */
#include "support/PlayerManagerFixture.h"

#include "playback/PlaybackProgressManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

class PlaybackProgressManagerTest : public PlayerManagerFixture {
protected:
    // The manager is built on the fixture's player and queue, so it goes before the base class
    // takes those down.
    void TearDown() override {
        progress.reset();
        PlayerManagerFixture::TearDown();
    }

    PlaybackProgressManager& start() {
        progress = std::make_unique<PlaybackProgressManager>(player(), queue);
        return *progress;
    }

    static void postTick(double currentTime) {
        // The 99 s are bait: a manager that copied the notice would show them in place of a
        // track's 7.5 or 5 s.
        NotificationCenter::defaultCenter().post(Notifications::playbackTimeChanged, {},
                                                 {{"currentTime", currentTime}, {"duration", 99.0}});
    }

    std::unique_ptr<PlaybackProgressManager> progress;
};

} // namespace

TEST_F(PlaybackProgressManagerTest, WithoutAPlayerANoticeGivesZeroAndZero) {
    start();
    postTick(42); // the notice's own values are not what is shown
    EXPECT_EQ(progress->currentTime(), 0.0);
    EXPECT_EQ(progress->duration(), 0.0);

    playAndSettle(addTrack("a", std::nullopt, 7.5));
    postTick(42);
    EXPECT_NEAR(progress->currentTime(), 0.0, 0.05);
    EXPECT_EQ(progress->duration(), 7.5);

    // Stopped, the queue's current track is on show: its length, at the start.
    player().stop();
    settle();
    EXPECT_EQ(progress->currentTime(), 0.0);
    EXPECT_EQ(progress->duration(), 7.5);
    queue.clearQueue();
    settle();
    EXPECT_EQ(progress->duration(), 0.0);
}

TEST_F(PlaybackProgressManagerTest, ARestoredTrackShowsItsLengthBeforePlay) {
    const Track a = addTrack("a", std::nullopt, 7.5);
    queue.setQueue({a}, 0);
    // The queue's change is let through before the manager exists. No events run after start()
    // either, so the length has to be read on construction.
    spin(20);
    start();
    EXPECT_EQ(progress->currentTime(), 0.0);
    EXPECT_EQ(progress->duration(), 7.5) << "no player yet, the queue's current track is shown";
}

TEST_F(PlaybackProgressManagerTest, TheEndOfTheQueueShowsTheStartOfTheLastTrack) {
    start();
    const Track a = addTrack("a", std::nullopt, 7.5);
    queue.setQueue({a}, 0);
    player().play();
    settle();
    ASSERT_EQ(player().playbackState(), PlaybackState::playing);
    render(1.0);
    // The position must first have moved, or the zero after the stop would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return progress->currentTime() > 0.5; }, 3000));
    player().next(); // past the end without repeat: the player stops
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_EQ(progress->currentTime(), 0.0) << "as the desktop's controls report a stopped player";
    EXPECT_EQ(progress->duration(), 7.5);
}

TEST_F(PlaybackProgressManagerTest, FollowsThePlayersTimerAndItsSeeks) {
    start();
    playAndSettle(addTrack("a"));
    render(1.5);
    // The player's own 0.5 s timer brings the position.
    ASSERT_TRUE(waitUntil([&] { return progress->currentTime() >= 1.4; }, 3000));
    EXPECT_LE(progress->currentTime(), 1.6);
    EXPECT_EQ(progress->duration(), kFileSeconds);

    // Created after the first position has arrived, so earlier changes are not counted.
    QSignalSpy changed(progress.get(), &PlaybackProgressManager::currentTimeChanged);
    player().seek(6.25);
    settle();
    EXPECT_GE(changed.count(), 1);
    EXPECT_NEAR(progress->currentTime(), 6.25, 0.05);

    // While paused no notice comes, so the shown position stays put.
    player().pause();
    settle();
    const double shown = progress->currentTime();
    // Longer than the 0.5 s timer period, so a tick that still ran would show up.
    spin(700);
    EXPECT_EQ(progress->currentTime(), shown);
}

TEST_F(PlaybackProgressManagerTest, ACueSubTrackRunsFromItsOwnStart) {
    const QString audio = dir.filePath("live.flac");
    ASSERT_TRUE(QFile::copy(sourceFile, audio));
    AudioMetadata m = TestLibrary::metadata("live", "Second Song");
    m.filePath = audio + "#track02";
    // The track covers 4 to 9 s of the file, and shown positions count from its start: 6 s into
    // the file is shown as 2.
    m.startTime = 4.0;
    m.endTime = 9.0;
    m.duration = 5.0;
    m.sampleRate = kRate;
    const Track sub = TrackDAO(library.db()).getTrack(library.addTrack(m)).value();

    start();
    playAndSettle(sub);
    postTick(0);
    EXPECT_NEAR(progress->currentTime(), 0.0, 0.05);
    EXPECT_EQ(progress->duration(), 5.0);

    player().seek(2.0);
    settle();
    EXPECT_NEAR(progress->currentTime(), 2.0, 0.05);
    // A position in file time would be 6 here, beyond the track's 5 s.
    EXPECT_LE(progress->currentTime(), progress->duration());
}
