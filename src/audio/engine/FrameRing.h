#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The single-producer/single-consumer ring between a player's decode thread and the output thread:
// fixed blocks of interleaved float frames, each stamped with the seek generation it belongs to
// and its position in the source. Storage is allocated once; neither side locks.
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

    // Consumer: the oldest published block, or null when the ring is empty; commitRead() frees it.
    Block* peekRead() noexcept;
    void commitRead() noexcept;

    int filledBlocks() const noexcept;

private:
    int channels_;
    std::vector<float> storage_;
    std::vector<Block> blocks_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};
