// Destroying the player manager while its engine players are still reporting: once it is gone no
// report may reach it or its player queue, and what was already asked of it still runs.
#include "support/PlayerManagerFixture.h"

#include "audio/engine/AudioEventDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace player_fixture;

namespace {

class PlayerManagerTeardownTest : public PlayerManagerFixture {
protected:
    // Posts end, error and hand-over reports for `player` until stopped, as a busy engine would.
    class Reporter {
    public:
        explicit Reporter(std::uint64_t key)
            : thread_([this, key] {
                  while (!done_) {
                      auto& events = AudioEventDispatcher::shared();
                      events.post(AudioPlayerEvent{AudioPlayerEvent::Kind::RenderingComplete, key, 0});
                      events.post(AudioPlayerEvent{AudioPlayerEvent::Kind::HandOver, key, 0});
                      events.post(AudioPlayerEvent{AudioPlayerEvent::Kind::Error, key, 0});
                      std::this_thread::yield();
                  }
              }) {}
        ~Reporter() {
            done_ = true;
            thread_.join();
            AudioEventDispatcher::shared().drain();
        }

    private:
        std::atomic<bool> done_{false};
        std::thread thread_;
    };

    void startTwoTracks(bool crossfade) {
        const QString tag = crossfade ? "fade" : "gapless";
        const Track a = addTrack(tag + "-a"), b = addTrack(tag + "-b");
        player().setCrossfadeEnabled(crossfade);
        player().setGaplessEnabled(true);
        queue.setQueue({a, b}, 0);
        playAndSettle(a);
    }
};

TEST_F(PlayerManagerTeardownTest, DestroyingWhileThePlayerReportsWithWorkStillQueuedIsSafe) {
    for (const bool crossfade : {false, true}) {
        SCOPED_TRACE(crossfade ? "crossfade" : "gapless");
        startTwoTracks(crossfade);
        const std::shared_ptr<AudioPlayer> current = player().audioPlayer();
        ASSERT_TRUE(current);
        Reporter reporter(current->key());
        // Work the teardown still has to run: it opens and retires players as it goes.
        player().next();
        player().previous();
        player().seek(1.0);
        manager.reset();
    }
}

TEST_F(PlayerManagerTeardownTest, DestroyingRightAtTheEndOfTheTrackIsSafe) {
    startTwoTracks(false);
    player().seek(kFileSeconds - 0.2);
    settle();
    const std::shared_ptr<AudioPlayer> current = player().audioPlayer();
    ASSERT_TRUE(current);
    render(1.0); // the engine's own end report is on its way
    ASSERT_TRUE(current->hasFinished());
    manager.reset();
    AudioEventDispatcher::shared().drain();
    // The players it opened report to no one now.
    EXPECT_FALSE(current->isPlaying());
}

} // namespace
