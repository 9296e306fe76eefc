#pragma once

#include "audio/effects/Biquad.h"
#include "audio/effects/EffectParameter.h"
#include "audio/engine/AudioNode.h"

#include <array>
#include <atomic>
#include <vector>

// The ten-band equaliser: one peaking section per band and channel, one octave wide. Bypassed,
// it passes its input through untouched; switching fades between the two over a few ms.
class EQNode : public AudioNode {
public:
    static constexpr int kBands = 10;
    static constexpr std::array<double, kBands> kCentres{32,   64,   125,  250,  500,
                                                         1000, 2000, 4000, 8000, 16000};
    static constexpr double kBandwidthOctaves = 1.0;

    // Buffers are made here for `format`; the node refuses any other rate or more channels.
    explicit EQNode(const AudioFormat& format);

    void setBandGain(int band, double gainDb); // -96 ... +24 dB; other bands ignored
    void setBypass(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }
    float bandGain(int band) const;
    bool isBypassed() const { return bypassed_.load(std::memory_order_relaxed); }

    Status acceptInputFormat(int bus, const AudioFormat& format) const override;
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;

private:
    void followGains(bool snap) noexcept;
    void processChunk(float* data, int frames, int channels) noexcept;

    const AudioFormat format_;
    std::array<EffectParameter, kBands> targets_;
    std::atomic<bool> bypassed_{true};

    // Output thread only.
    bool primed_ = false;
    float mix_ = 0; // share of the processed signal
    std::array<float, kBands> gains_{};
    std::array<Biquad, kBands> sections_{};
    std::vector<std::array<BiquadState, kBands>> states_;
    std::vector<float> dry_;
};
