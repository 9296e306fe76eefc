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
    read_.fetch_add(1, std::memory_order_release);
}

int FrameRing::filledBlocks() const noexcept {
    return static_cast<int>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}
