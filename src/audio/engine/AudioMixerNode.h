#pragma once

#include "audio/engine/AudioNode.h"
#include "audio/output/VolumeRamp.h"

#include <atomic>
#include <vector>

// The engine's main mixer: sums its connected input buses into stereo at the engine's rate and
// applies its own output volume (smoothed).
class AudioMixerNode : public AudioNode {
public:
    static constexpr int kInputBuses = 16;

    AudioMixerNode();

    int numberOfInputs() const override { return kInputBuses; }
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;

    void setOutputVolume(float volume);
    float outputVolume() const { return volume_.load(std::memory_order_relaxed); }

private:
    static void mixToStereo(const float* in, int channels, float* out, int frames) noexcept;

    std::vector<float> scratch_;
    std::atomic<float> volume_{1.0f};
    VolumeRamp ramp_;
};
