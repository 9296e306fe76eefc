/*
 * Checks the event queue from two sides. Several producer threads push numbered events while the
 * test thread alone pops them and compares the numbers; then a single thread fills the queue to
 * capacity to see that a full queue refuses.
 */
#include "audio/engine/AudioEventQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(AudioEventQueueTest, EveryEventOfSeveralProducersArrivesOnceAndInTheirOrder) {
    AudioEventQueue queue;
    constexpr int kProducers = 4;
    constexpr std::uint64_t kEach = 20000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (std::uint64_t i = 0; i < kEach; ++i) {
                // The player key carries the producer's number and the other key its running
                // count, so the consumer can check the order within each producer.
                const AudioPlayerEvent event{AudioPlayerEvent::Kind::RenderingComplete,
                                             static_cast<std::uint64_t>(p), i};
                // A refused event was not stored, so it is tried again until there is room.
                while (!queue.push(event)) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::uint64_t> next(kProducers, 0);
    std::uint64_t received = 0;
    bool ordered = true;
    while (received < kProducers * kEach) {
        AudioPlayerEvent event;
        if (!queue.pop(event)) {
            std::this_thread::yield();
            continue;
        }
        ordered = ordered && event.otherKey == next[event.playerKey];
        // Events of different producers may interleave freely; only each producer's own count must
        // rise by one.
        next[event.playerKey] = event.otherKey + 1;
        ++received;
    }
    for (auto& producer : producers) {
        producer.join();
    }
    EXPECT_TRUE(ordered);
    AudioPlayerEvent extra;
    EXPECT_FALSE(queue.pop(extra));
}

TEST(AudioEventQueueTest, AFullQueueRefusesInsteadOfOverwriting) {
    AudioEventQueue queue;
    for (std::size_t i = 0; i < AudioEventQueue::kCapacity; ++i) {
        ASSERT_TRUE(queue.push(AudioPlayerEvent{AudioPlayerEvent::Kind::Error, i, 0}));
    }
    EXPECT_FALSE(queue.push(AudioPlayerEvent{AudioPlayerEvent::Kind::Error, 9999, 0}));
    AudioPlayerEvent first;
    ASSERT_TRUE(queue.pop(first));
    // The oldest event is intact: overwriting would have lost key 0.
    EXPECT_EQ(first.playerKey, 0u);
    EXPECT_TRUE(queue.push(AudioPlayerEvent{AudioPlayerEvent::Kind::Error, 9999, 0}));
}

} // namespace
