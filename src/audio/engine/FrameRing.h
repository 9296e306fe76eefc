#pragma once

#include "platform/FutexWord.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

// The single-producer/single-consumer ring between a player's decode thread and the output thread:
// fixed blocks of interleaved float frames, each stamped with the seek generation it belongs to
// and its position in the source. Storage is allocated once; neither side locks. A producer that
// found the ring full sleeps until the consumer has drained it to half, so it wakes a few times a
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
    // At or below this many filled blocks a sleeping producer is woken.
    int refillLevel() const { return blockCount() / 2; }

    // Producer: the next free block, or null when the ring is full; then commitWrite() publishes it.
    Block* beginWrite() noexcept;
    void commitWrite() noexcept;

    // Producer: read wakeCount() before looking at the ring and its own requests, then sleep with
    // the value read. waitForRoom() returns once the ring is down to the refill level or
    // wakeProducer() was called since the read; `timeout` is how often it looks again regardless.
    // waitForRequest() waits for wakeProducer() alone, at most `timeout` (past the end of a stream).
    std::uint32_t wakeCount() const noexcept { return wake_.value(); }
    void waitForRoom(std::uint32_t seenWakeCount, std::chrono::milliseconds timeout) noexcept;
    void waitForRequest(std::uint32_t seenWakeCount, std::chrono::milliseconds timeout) noexcept;
    // Any thread: ends the producer's wait (a seek, a stop, a wish for a full ring).
    void wakeProducer() noexcept;

    // Consumer: the oldest published block, or null when the ring is empty; commitRead() frees it
    // and, when that brings a sleeping producer's ring down to the refill level, wakes it: one
    // futex call per sleep, no lock.
    Block* peekRead() noexcept;
    void commitRead() noexcept;

    int filledBlocks() const noexcept;
    // Whether the producer is waiting for room: from then on it adds nothing until the ring is down
    // to the refill level or it is woken.
    bool producerWaiting() const noexcept { return producerAsleep_.load(std::memory_order_seq_cst); }

private:
    int channels_;
    std::vector<float> storage_;
    std::vector<Block> blocks_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    // Raised by a producer about to sleep for room; the consumer that takes it down wakes it.
    std::atomic<bool> producerAsleep_{false};
    FutexWord wake_;
};
