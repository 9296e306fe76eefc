#pragma once

#include "audio/effects/Biquad.h"
#include "audio/effects/EffectParameter.h"
#include "audio/engine/AudioNode.h"

#include <vector>

// An echo: a delay line read with interpolation, feedback through a low-pass filter (each repeat
// darker than the last) and a wet/dry mix. At mix 0 the input passes through untouched.
class DelayNode : public AudioNode {
public:
    static constexpr double kMaxDelaySeconds = 2.0;

    explicit DelayNode(const AudioFormat& format);

    void setDelayTime(double seconds) { delayTime_.set(seconds); } // 0 ... 2 s
    void setFeedback(double percent) { feedback_.set(percent); }   // -100 ... 100 %
    void setLowPassCutoff(double hertz) { cutoff_.set(hertz); }    // 10 Hz ... Nyquist
    void setWetDryMix(double percent) { mix_.set(percent); }       // 0 ... 100 %
    float delayTime() const { return delayTime_.get(); }
    float feedback() const { return feedback_.get(); }
    float lowPassCutoff() const { return cutoff_.get(); }
    float wetDryMix() const { return mix_.get(); }

    Status acceptInputFormat(int bus, const AudioFormat& format) const override;
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;

private:
    void updateFilter(float cutoff) noexcept;
    float readDelayed(int channel, double delaySamples) const noexcept;

    const AudioFormat format_;
    const int length_; // frames held per channel
    EffectParameter delayTime_{0.5f, 0.0f, float(kMaxDelaySeconds)};
    EffectParameter feedback_{50, -100, 100};
    EffectParameter cutoff_;
    EffectParameter mix_{20, 0, 100};

    // Output thread only.
    bool primed_ = false;
    bool idle_ = false;
    double delaySamples_ = 0;
    float wet_ = 0;
    float cutoffInUse_ = -1;
    bool filtering_ = false;
    Biquad lowPass_;
    std::vector<BiquadState> filterStates_;
    std::vector<float> line_; // channel-major ring of length_ frames
    int writePos_ = 0;
};
