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

FrameRing::Block* FrameRing::peekRead() noexcept {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    if (r == written_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return &blocks_[r % blocks_.size()];
}

void FrameRing::commitRead() noexcept {
    const std::uint64_t read = read_.fetch_add(1, std::memory_order_release) + 1;
    // The filled count passes each value on its way down, so a producer asleep on a full ring is
    // woken exactly once; one busy writing needs no wake-up.
    if (written_.load(std::memory_order_acquire) - read == blocks_.size() / 2) {
        room_.bump();
    }
}

void FrameRing::waitForRoom(std::uint32_t seenWakeCount, std::chrono::milliseconds timeout) noexcept {
    room_.waitWhile(seenWakeCount, timeout);
}

void FrameRing::wakeProducer() noexcept {
    room_.bump();
}

int FrameRing::filledBlocks() const noexcept {
    return static_cast<int>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}
