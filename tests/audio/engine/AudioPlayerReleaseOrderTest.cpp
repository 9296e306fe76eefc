// Whatever order their owners let go of them in, a player's release never touches an output that
// is gone: each player keeps its output alive through its engine. Run under the sanitizer build,
// a read of freed memory fails these tests.
#include "audio/engine/AudioPlayer.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioEventDispatcher.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/NullOutputBackend.h"
#include "audio/output/OfflineOutputBackend.h"
#include "support/SyntheticDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <thread>

namespace {

constexpr int kRate = 44100;

struct ReleaseCase {
    const char* name;
    bool clocked;         // a null sink whose own thread renders meanwhile, else offline
    bool linked;          // the first player hands over to the second
    bool successorFirst;  // the second player is let go of before the first
    bool onAnotherThread; // the players are let go of on a thread of their own
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << c.name;
}

std::shared_ptr<AudioPlayer> playing(const std::shared_ptr<AudioOutput>& output, bool start) {
    auto player = AudioPlayer::create(output);
    EXPECT_TRUE(
        player->prepare(SyntheticDecoder::make(SyntheticDecoder::sine(kRate / 2, 2, kRate, 440, 0.5))));
    if (start) {
        EXPECT_TRUE(player->resume());
    }
    return player;
}

class AudioPlayerReleaseOrderTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(AudioPlayerReleaseOrderTest, TheOutputOutlivesEveryPlayerOnIt) {
    const ReleaseCase& c = GetParam();
    std::shared_ptr<AudioOutput> output =
        c.clocked ? AudioOutput::create(std::make_unique<NullOutputBackend>(), kRate).value()
                  : AudioOutput::create(std::make_unique<OfflineOutputBackend>(), kRate).value();
    std::shared_ptr<AudioPlayer> first = playing(output, true);
    std::shared_ptr<AudioPlayer> second = playing(output, false);
    if (c.linked) {
        ASSERT_TRUE(first->setSuccessor(second));
    }
    if (!c.clocked) {
        (void)output->renderOffline(kRate / 10);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::weak_ptr<AudioOutput> watched = output;
    output.reset(); // the output's owner goes first (a fixture destroyed member by member)
    EXPECT_FALSE(watched.expired()) << "the players keep it";
    // Reads through the output still work while it is kept.
    EXPECT_GE(first->heardTime(), 0.0);

    auto release = [&] {
        first->stop();
        if (c.successorFirst) {
            second.reset();
            first.reset();
        } else {
            first.reset();
            second.reset();
        }
    };
    if (c.onAnotherThread) {
        std::thread(release).join();
    } else {
        release();
    }
    AudioEventDispatcher::shared().drain(); // reports posted for them find no player
    EXPECT_TRUE(watched.expired()) << "and let it go with the last of them";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, AudioPlayerReleaseOrderTest,
    ::testing::Values(ReleaseCase{"offline", false, false, false, false},
                      ReleaseCase{"clocked", true, false, false, false},
                      ReleaseCase{"clocked_linked", true, true, false, false},
                      ReleaseCase{"clocked_linked_successor_first", true, true, true, false},
                      ReleaseCase{"clocked_linked_on_another_thread", true, true, false, true},
                      ReleaseCase{"offline_linked_successor_first_on_another_thread", false, true, true,
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
