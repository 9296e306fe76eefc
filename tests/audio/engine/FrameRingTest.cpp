// The ring's sleep handshake: a producer asleep on a full ring is woken by the read that brings it
// down to the refill level (not before), and no interleaving of reads with its going to sleep
// leaves it asleep on a drained ring. The time-outs here are far longer than the test, so only a
// wake from the reader can end a sleep.
#include "audio/engine/FrameRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kNoTimeOut = std::chrono::milliseconds(std::chrono::hours(1));

void fill(FrameRing& ring) {
    while (FrameRing::Block* block = ring.beginWrite()) {
        block->frames = FrameRing::kBlockFrames;
        ring.commitWrite();
    }
}

void read(FrameRing& ring, int blocks) {
    for (int i = 0; i < blocks; ++i) {
        ASSERT_NE(ring.peekRead(), nullptr);
        ring.commitRead();
    }
}

// A producer asleep on `ring`; the future is ready once its wait returned.
std::future<void> sleepingProducer(FrameRing& ring) {
    std::promise<void> asleep;
    std::future<void> started = asleep.get_future();
    std::future<void> done = std::async(std::launch::async, [&ring, asleep = std::move(asleep)]() mutable {
        const std::uint32_t seen = ring.wakeCount();
        asleep.set_value();
        ring.waitForRoom(seen, kNoTimeOut);
    });
    started.wait();
    return done;
}

struct RefillCase {
    int blocks;
    int refillLevel;
};

class FrameRingWakeTest : public ::testing::TestWithParam<RefillCase> {};

TEST_P(FrameRingWakeTest, TheReadThatReachesTheRefillLevelWakesTheProducerAndNoneBefore) {
    FrameRing ring(2, GetParam().blocks);
    ASSERT_EQ(ring.refillLevel(), GetParam().refillLevel);
    fill(ring);
    std::future<void> producer = sleepingProducer(ring);

    read(ring, ring.blockCount() - ring.refillLevel() - 1);
    EXPECT_EQ(producer.wait_for(300ms), std::future_status::timeout) << "woken above the refill level";

    read(ring, 1);
    EXPECT_EQ(producer.wait_for(10s), std::future_status::ready)
        << "the read at the refill level did not wake it";
    if (producer.wait_for(0s) != std::future_status::ready) {
        ring.wakeProducer();
    }
}

INSTANTIATE_TEST_SUITE_P(RingSizes, FrameRingWakeTest,
                         ::testing::Values(RefillCase{8, 4}, RefillCase{9, 4}, RefillCase{216, 108}));

TEST(FrameRingTest, AProducerGoingToSleepOnADrainedRingReturnsAtOnce) {
    FrameRing ring(2, 8);
    fill(ring);
    const std::uint32_t seen = ring.wakeCount();
    read(ring, 4); // between the producer's look at the ring and its sleep
    std::future<void> producer = std::async(std::launch::async, [&] { ring.waitForRoom(seen, kNoTimeOut); });
    EXPECT_EQ(producer.wait_for(10s), std::future_status::ready);
    if (producer.wait_for(0s) != std::future_status::ready) {
        ring.wakeProducer();
    }
}

TEST(FrameRingTest, AWakeAskedForBetweenLookingAndSleepingIsNotLost) {
    FrameRing ring(2, 8);
    fill(ring);
    const std::uint32_t seen = ring.wakeCount();
    ring.wakeProducer(); // a seek or a stop, after the producer looked at its requests
    std::future<void> forRoom = std::async(std::launch::async, [&] { ring.waitForRoom(seen, kNoTimeOut); });
    std::future<void> forRequest =
        std::async(std::launch::async, [&] { ring.waitForRequest(seen, kNoTimeOut); });
    EXPECT_EQ(forRoom.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(forRequest.wait_for(10s), std::future_status::ready);
}

// Producer and consumer race flat out on a small ring, so the producer goes to sleep thousands of
// times with reads landing at every point of its way there. A lost wake would leave the consumer
// facing an empty ring for the hour-long time-out; every block must instead arrive, in order.
TEST(FrameRingTest, NoInterleavingOfReadsAndSleepsLosesAWake) {
    constexpr int kBlocks = 4;
    constexpr std::int64_t kTotal = 400000;
    FrameRing ring(1, kBlocks);
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> sleeps{0};
    std::thread producer([&] {
        std::int64_t next = 0;
        while (next < kTotal && !stop.load(std::memory_order_relaxed)) {
            const std::uint32_t seen = ring.wakeCount();
            if (FrameRing::Block* block = ring.beginWrite()) {
                block->startFrame = next++;
                ring.commitWrite();
                continue;
            }
            sleeps.fetch_add(1, std::memory_order_relaxed);
            ring.waitForRoom(seen, kNoTimeOut);
        }
    });

    std::int64_t expected = 0;
    bool inOrder = true;
    // Uneven pauses between reads let the producer fill the ring and sleep at random points.
    std::uint32_t random = 12345;
    auto pause = [&random] {
        random = random * 1664525u + 1013904223u;
        volatile std::uint32_t spin = 0;
        while (spin < (random >> 21)) {
            spin = spin + 1;
        }
    };
    auto lastBlock = std::chrono::steady_clock::now();
    while (expected < kTotal) {
        if (FrameRing::Block* block = ring.peekRead()) {
            inOrder = inOrder && block->startFrame == expected;
            ++expected;
            ring.commitRead();
            lastBlock = std::chrono::steady_clock::now();
            pause();
        } else if (std::chrono::steady_clock::now() - lastBlock > 20s) {
            break;
        }
    }
    stop.store(true);
    ring.wakeProducer();
    producer.join();
    EXPECT_EQ(expected, kTotal) << "the producer slept through the reader's wake after " << sleeps.load()
                                << " sleeps";
    EXPECT_TRUE(inOrder);
    EXPECT_GT(sleeps.load(), 100) << "the race did not make the producer sleep";
}

} // namespace
