#pragma once

#include <algorithm>
#include <cmath>

// A gain that moves to its target linearly over a few milliseconds, so volume changes never click.
// Render-thread state: only the thread that applies it touches it.
class VolumeRamp {
public:
    static constexpr double kRampSeconds = 0.005;

    explicit VolumeRamp(float initial = 1.0f) : current_(initial) {}

    float current() const { return current_; }
    void jumpTo(float gain) { current_ = gain; }

    // Multiplies `frames` interleaved frames by the ramped gain.
    void apply(float* samples, int frames, int channels, float target, double sampleRate) noexcept {
        if (current_ == target) {
            if (target != 1.0f) {
                scale(samples, frames * channels, target);
            }
            return;
        }
        const int rampFrames = std::max(1, static_cast<int>(std::lround(kRampSeconds * sampleRate)));
        const float step = (target - current_) / static_cast<float>(rampFrames);
        int frame = 0;
        for (; frame < frames && current_ != target; ++frame) {
            current_ += step;
            if ((step > 0 && current_ >= target) || (step < 0 && current_ <= target)) {
                current_ = target;
            }
            for (int c = 0; c < channels; ++c) {
                samples[frame * channels + c] *= current_;
            }
        }
        if (frame < frames && target != 1.0f) {
            scale(samples + frame * channels, (frames - frame) * channels, target);
        }
    }

private:
    static void scale(float* samples, int count, float gain) noexcept {
        for (int i = 0; i < count; ++i) {
            samples[i] *= gain;
        }
    }

    float current_;
};
