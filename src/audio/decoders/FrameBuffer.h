#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Decoded interleaved frames that the caller has not taken yet. Libraries hand out whole blocks;
// read() hands out any number of frames, so the rest of a block waits here.
class FrameBuffer {
public:
    explicit FrameBuffer(int channels = 1) : channels_(channels) {}

    void setChannels(int channels) {
        channels_ = channels;
        clear();
    }
    // Room for `frames` frames, reused between blocks so steady decoding does not allocate.
    float* prepare(std::int64_t frames) {
        samples_.resize(static_cast<std::size_t>(frames * channels_));
        offset_ = 0;
        frames_ = frames;
        return samples_.data();
    }
    void setFrames(std::int64_t frames) { frames_ = std::min(frames, capacity()); }
    void clear() {
        offset_ = 0;
        frames_ = 0;
    }
    // Drops the first `frames` waiting frames (start trimming, seek fine-tuning).
    void skip(std::int64_t frames) { offset_ += std::min(frames, available()); }
    // Keeps only the first `frames` waiting frames (end trimming).
    void truncate(std::int64_t frames) { frames_ = offset_ + std::min(frames, available()); }

    std::int64_t available() const { return frames_ - offset_; }
    std::int64_t take(float* out, std::int64_t frames) {
        const std::int64_t n = std::min(frames, available());
        if (n <= 0)
            return 0;
        std::memcpy(out, samples_.data() + offset_ * channels_,
                    static_cast<std::size_t>(n * channels_) * sizeof(float));
        offset_ += n;
        return n;
    }

private:
    std::int64_t capacity() const { return channels_ > 0 ? std::int64_t(samples_.size()) / channels_ : 0; }

    std::vector<float> samples_;
    int channels_;
    std::int64_t offset_ = 0;
    std::int64_t frames_ = 0;
};
