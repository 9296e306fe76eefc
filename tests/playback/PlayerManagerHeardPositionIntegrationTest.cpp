// The position the player reports is the one being heard: through a private sound server, files
// with short tone bursts at known times are played and the sink's monitor recorded while the
// position is polled; where each burst is heard, the position read at that moment must be the
// burst's time. The output holds a good part of a second ahead of the loudspeaker, so a position
// taken from the decoder is far off.
#include "support/HeardBurstFixture.h"

#include "metadata/ArtworkManager.h"
#include "playback/SystemMediaIntegrationManager.h"
#include "support/Playerctl.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace player_fixture;

namespace {

using Clock = MonitorRecorder::Clock;
// The aim is 30 ms (the benchmark measures it); a loaded machine's timers and the click's own
// delay estimate add some.
constexpr double kLimitSeconds = 0.060;

struct Reading {
    Clock::time_point at;
    double position = 0;
    std::int64_t trackId = 0;
};

class PlayerManagerHeardPositionIntegrationTest : public HeardBurstFixture {
protected:
    // Polls the reported position (and the current track) until `done`, every 2 ms.
    std::vector<Reading> poll(const std::function<bool()>& done, int timeoutMs = 20000) {
        std::vector<Reading> readings;
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs) {
            const std::optional<Track> track = player().currentTrack();
            readings.push_back({Clock::now(), player().currentPosition(), track ? track->id : 0});
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(2000);
        }
        return readings;
    }

    // The reading of track `trackId` taken closest to `moment`, when one was taken within the limit:
    // at a hand-over the switch may come a few milliseconds either side of the heard first frame.
    static std::optional<Reading> readingOf(const std::vector<Reading>& readings, std::int64_t trackId,
                                            Clock::time_point moment) {
        std::optional<Reading> best;
        auto distance =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kLimitSeconds));
        for (const Reading& r : readings) {
            const auto d = r.at > moment ? r.at - moment : moment - r.at;
            if (r.trackId == trackId && d <= distance) {
                distance = d;
                best = r;
            }
        }
        return best;
    }

    // Plays until the player stops (running `action` once the position reaches `actAt`), and
    // checks each heard burst against the position read at that moment: `expected` gives, per
    // burst, the track and its time.
    void expectBurstsHeardAtTheirTimes(const std::vector<std::pair<std::int64_t, double>>& expected,
                                       double actAt = INFINITY, const std::function<void()>& action = {}) {
        ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
        bool acted = false;
        const std::vector<Reading> readings = poll([&] {
            if (!acted && action && player().currentPosition() >= actAt) {
                acted = true;
                action();
            }
            return player().playbackState() == PlaybackState::stopped;
        });
        (void)awaitBursts(expected.size());
        QThread::msleep(800); // what the server still holds: a burst heard twice would come in it
        const std::vector<Clock::time_point> onsets = heardBursts();
        ASSERT_EQ(onsets.size(), expected.size()) << "every burst was heard once";
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "burst " << i << " at " << expected[i].second << " s");
            const std::optional<Reading> r = readingOf(readings, expected[i].first, onsets[i]);
            ASSERT_TRUE(r) << "the track heard is the one reported";
            EXPECT_NEAR(r->position, expected[i].second, kLimitSeconds);
        }
        // Read while playing, the position never went back (a seek forward aside).
        int backwards = 0;
        for (std::size_t i = 1; i < readings.size(); ++i) {
            if (readings[i].trackId == readings[i - 1].trackId &&
                readings[i].position < readings[i - 1].position) {
                ++backwards;
            }
        }
        EXPECT_EQ(backwards, 0);
    }
};

TEST_F(PlayerManagerHeardPositionIntegrationTest, EachBurstIsHeardAtItsReportedTime) {
    const Track track = burstTrack("bursts", 4.5, {1, 2, 3, 4});
    player().setVolume(1.0f);
    player().playTrack(track);
    expectBurstsHeardAtTheirTimes({{track.id, 1}, {track.id, 2}, {track.id, 3}, {track.id, 4}});
}

TEST_F(PlayerManagerHeardPositionIntegrationTest, TheNextTrackStartsWhereItsFirstSampleIsHeard) {
    const Track first = burstTrack("first", 2.5, {1, 2});
    const Track second = burstTrack("second", 1.5, {0, 1});
    player().setGaplessEnabled(true);
    player().setCrossfadeEnabled(false);
    player().setVolume(1.0f);
    queue.setQueue({first, second}, 0);
    player().play();
    expectBurstsHeardAtTheirTimes({{first.id, 1}, {first.id, 2}, {second.id, 0}, {second.id, 1}});
}

TEST_F(PlayerManagerHeardPositionIntegrationTest, AfterASeekTheBurstsAreHeardAtTheirTimes) {
    const Track track = burstTrack("seek", 5.5, {1, 3.5, 4.5, 5});
    player().setVolume(1.0f);
    player().playTrack(track);
    expectBurstsHeardAtTheirTimes({{track.id, 1}, {track.id, 4.5}, {track.id, 5}}, 1.5, [&] {
        player().seek(4.0);
        player().playerQueue().sync([] {});
        EXPECT_NEAR(player().currentPosition(), 4.0, kLimitSeconds) << "the target is read at once";
    });
}

// The sound server's stream is corked while nothing plays; the sink takes a while to start again,
// and what is heard in the first second after play (or resume) must not read ahead of it.
TEST_F(PlayerManagerHeardPositionIntegrationTest, PlayOnACorkedStreamIsHeardAtItsReportedTime) {
    const Track track = burstTrack("corked", 2.5, {1, 2});
    output->setIdleDelays({0.1, 0.2});
    (void)output->bufferSeconds(); // the stream opens, and idles
    ASSERT_TRUE(waitUntil([&] { return output->isCorked(); }));
    player().setVolume(1.0f);
    player().playTrack(track);
    expectBurstsHeardAtTheirTimes({{track.id, 1}, {track.id, 2}});
}

TEST_F(PlayerManagerHeardPositionIntegrationTest, AResumeAfterTheStreamWasCorkedIsHeardAtItsReportedTime) {
    const Track track = burstTrack("pause", 3.5, {0.5, 2, 3});
    output->setIdleDelays({0.1, 0.2});
    player().setVolume(1.0f);
    player().playTrack(track);
    expectBurstsHeardAtTheirTimes({{track.id, 0.5}, {track.id, 2}, {track.id, 3}}, 1.0, [&] {
        player().pause();
        EXPECT_TRUE(waitUntil([&] { return output->isCorked(); }));
        QThread::msleep(200);
        player().play();
    });
}

// A desktop's media controls read MPRIS Position over the session bus: what they get is the
// position heard at the moment of the call, not the decoder's, which runs ahead by what the output
// holds. Each reading through playerctl lies between the heard positions taken just before and
// just after it.
TEST_F(PlayerManagerHeardPositionIntegrationTest, MprisPositionOverTheBusIsTheHeardPosition) {
    if (!QDBusConnection::sessionBus().isConnected() || !havePlayerctl()) {
        GTEST_SKIP() << "no session bus or playerctl in this run";
    }
    const Track track = burstTrack("bus", 4.0, {1});
    ArtworkManager artwork(library.db());
    QTemporaryDir covers;
    SystemMediaIntegrationManager media({player(), queue, artwork, covers.path(), {}});
    ASSERT_TRUE(media.isServing());
    player().playTrack(track);
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    // The tolerance: rounding to microseconds, and playerctl moving a playing position on by the
    // time its own call took (within the bracket anyway).
    constexpr double kSlack = 0.005;
    for (int i = 0; i < 5; ++i) {
        spin(300);
        const double before = player().currentPosition();
        const double reported = playerctl({"position"}).toDouble();
        const double after = player().currentPosition();
        SCOPED_TRACE(testing::Message() << "reading " << i << " between " << before << " and " << after);
        EXPECT_GE(reported, before - kSlack);
        EXPECT_LE(reported, after + kSlack);
    }
}

} // namespace
