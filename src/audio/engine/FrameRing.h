#pragma once

#include "platform/FutexWord.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

// The single-producer/single-consumer ring between a player's decode thread and the output thread:
// fixed blocks of interleaved float frames, each stamped with the seek generation it belongs to
// and its position in the source. Storage is allocated once; neither side locks. A producer that
// found the ring full sleeps until the consumer has drained half of it, so it wakes a few times a
// track rather than dozens of times a second.
class FrameRing {
public:
    static constexpr int kBlockFrames = 1024;

    struct Block {
        std::uint32_t generation = 0;
        int frames = 0;
        std::int64_t startFrame = 0;
        float* samples = nullptr;
    };

    FrameRing(int channels, int blockCount);

    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    int channels() const { return channels_; }
    int blockCount() const { return static_cast<int>(blocks_.size()); }

    // Producer: the next free block, or null when the ring is full; then commitWrite() publishes it.
    Block* beginWrite() noexcept;
    void commitWrite() noexcept;

    // Producer: read wakeCount() before looking at the ring and its requests, then sleep with it:
    // the sleep ends at once if half the ring was freed or wakeProducer() was called since, else
    // when that happens or `timeout` passes.
    std::uint32_t wakeCount() const noexcept { return room_.value(); }
    void waitForRoom(std::uint32_t seenWakeCount, std::chrono::milliseconds timeout) noexcept;
    // Any thread: ends the producer's wait (a seek, a stop).
    void wakeProducer() noexcept;

    // Consumer: the oldest published block, or null when the ring is empty; commitRead() frees it
    // and, when that leaves half the ring free, wakes the producer (one futex wake, no lock).
    Block* peekRead() noexcept;
    void commitRead() noexcept;

    int filledBlocks() const noexcept;

private:
    int channels_;
    std::vector<float> storage_;
    std::vector<Block> blocks_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    FutexWord room_;
};
