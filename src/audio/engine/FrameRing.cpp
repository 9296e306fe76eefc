#include "audio/engine/FrameRing.h"

FrameRing::FrameRing(int channels, int blockCount)
    : channels_(channels), storage_(static_cast<std::size_t>(channels) * kBlockFrames * blockCount),
      blocks_(static_cast<std::size_t>(blockCount)) {
    for (int i = 0; i < blockCount; ++i) {
        blocks_[static_cast<std::size_t>(i)].samples =
            storage_.data() + static_cast<std::size_t>(i) * kBlockFrames * channels;
    }
}

FrameRing::Block* FrameRing::beginWrite() noexcept {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= blocks_.size()) {
        return nullptr;
    }
    return &blocks_[w % blocks_.size()];
}

void FrameRing::commitWrite() noexcept {
    written_.fetch_add(1, std::memory_order_release);
}

// The flag and the read count are a store-then-load pair on each side (sequentially consistent):
// either the producer's check sees the consumer's last read, or that read sees the raised flag.
// So the producer never sleeps through the read that brought its ring to the refill level. A
// time-out only looks again: a ring still above the level is not topped up early.
void FrameRing::waitForRoom(std::uint32_t seenWakeCount, std::chrono::milliseconds timeout) noexcept {
    producerAsleep_.store(true, std::memory_order_seq_cst);
    while (wake_.value() == seenWakeCount &&
           written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_seq_cst) >
               static_cast<std::uint64_t>(refillLevel())) {
        wake_.waitWhile(seenWakeCount, timeout);
    }
    producerAsleep_.store(false, std::memory_order_relaxed);
}

void FrameRing::waitForRequest(std::uint32_t seenWakeCount, std::chrono::milliseconds timeout) noexcept {
    wake_.waitWhile(seenWakeCount, timeout);
}

void FrameRing::wakeProducer() noexcept {
    wake_.bump();
}

FrameRing::Block* FrameRing::peekRead() noexcept {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    if (r == written_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &blocks_[r % blocks_.size()];
}

void FrameRing::commitRead() noexcept {
    const std::uint64_t read = read_.fetch_add(1, std::memory_order_seq_cst) + 1;
    // Only the call that takes the flag down wakes: one system call per sleep of the producer.
    if (producerAsleep_.load(std::memory_order_seq_cst) &&
        written_.load(std::memory_order_acquire) - read <= static_cast<std::uint64_t>(refillLevel()) &&
        producerAsleep_.exchange(false, std::memory_order_acq_rel)) {
        wake_.bump();
    }
}

int FrameRing::filledBlocks() const noexcept {
    return static_cast<int>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}
