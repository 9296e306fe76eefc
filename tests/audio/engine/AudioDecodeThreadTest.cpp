#include "audio/engine/AudioDecodeThread.h"
#include "audio/engine/FrameRing.h"
#include "support/Polling.h"
#include "support/SyntheticDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kBlocks = 16;
constexpr int kChannels = 2;

struct AudioDecodeThreadTest : ::testing::Test {
    // Far more frames than the ring holds, each frame telling its index.
    std::shared_ptr<FrameRing> ring = std::make_shared<FrameRing>(kChannels, kBlocks);
    AudioDecodeThread thread{SyntheticDecoder::make(SyntheticDecoder::countingSignal(
                                 FrameRing::kBlockFrames * kBlocks * 8, kChannels)),
                             ring};

    // Reads `count` blocks as the output does, checking they follow each other.
    void readBlocks(int count) {
        for (int i = 0; i < count; ++i) {
            FrameRing::Block* block = ring->peekRead();
            ASSERT_NE(block, nullptr) << "the ring ran dry at block " << i;
            EXPECT_EQ(block->startFrame, nextFrame);
            nextFrame = block->startFrame + block->frames;
            ring->commitRead();
        }
    }

    std::int64_t nextFrame = 0;
};

// The reader never waits, so the decoder must refill the ring before it runs dry without being
// asked block by block: it sleeps on a full ring until half of it is read, and looks again at most
// twice a second meanwhile without topping up a ring that is still more than half full.
TEST_F(AudioDecodeThreadTest, AFullRingIsToppedUpOnceHalfOfItIsReadAndEveryFrameComesOnceInOrder) {
    thread.start();
    // Full is not yet asleep: a decoder that finds room again before it sleeps fills it.
    ASSERT_TRUE(Polling::until([&] { return ring->filledBlocks() == kBlocks && ring->producerWaiting(); }, 5000, 1));

    readBlocks(kBlocks / 2 - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(ring->filledBlocks(), kBlocks / 2 + 1) << "the decoder topped up a ring more than half full";
    readBlocks(1);
    ASSERT_TRUE(Polling::until([&] { return ring->filledBlocks() == kBlocks; }, 5000, 1));

    // Many more rounds read as fast as possible: every frame comes once and in order.
    for (int round = 0; round < 10; ++round) {
        readBlocks(kBlocks / 2);
        ASSERT_TRUE(Polling::until([&] { return ring->filledBlocks() == kBlocks; }, 5000, 1))
            << "round " << round;
    }
}

TEST_F(AudioDecodeThreadTest, ASeekAndAStopWakeTheSleepingDecoderAtOnce) {
    thread.start();
    ASSERT_TRUE(Polling::until([&] { return ring->filledBlocks() == kBlocks; }, 5000, 1));

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(thread.seek(FrameRing::kBlockFrames * 3));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(800));
    EXPECT_EQ(thread.generation(), 1u);

    const auto stopping = std::chrono::steady_clock::now();
    thread.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(800));
}

// Past the end the decoder waits with no time-out; a seek back still brings the audio again.
TEST(AudioDecodeThreadEndTest, AfterTheEndASeekBackDecodesAgain) {
    auto ring = std::make_shared<FrameRing>(kChannels, kBlocks);
    const std::int64_t frames = FrameRing::kBlockFrames * 3 + 100;
    AudioDecodeThread thread(SyntheticDecoder::make(SyntheticDecoder::countingSignal(frames, kChannels)),
                             ring);
    thread.start();
    ASSERT_TRUE(Polling::until(
        [&] {
            return AudioDecodeThread::markerFrame(thread.endMarker(), 0) ==
                   std::optional<std::int64_t>(frames);
        },
        5000, 1));
    ASSERT_TRUE(thread.seek(0));
    ASSERT_TRUE(Polling::until(
        [&] {
            return AudioDecodeThread::markerFrame(thread.endMarker(), 1) ==
                   std::optional<std::int64_t>(frames);
        },
        5000, 1));
    EXPECT_EQ(ring->filledBlocks(), 8); // four blocks of each generation: nobody read the first four
}

} // namespace
