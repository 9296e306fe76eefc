#pragma once

#include "audio/effects/EffectParameter.h"
#include "audio/effects/RubberBandStretch.h"
#include "audio/engine/AudioNode.h"

#include <array>
#include <vector>

// Pitch shift and playback rate through Rubber Band. Neutral (pitch 0, rate 1) it runs no
// stretcher at all and passes its input through untouched; it fades between the two over a few
// milliseconds when it starts or stops. At rate r it pulls r times as many frames as it gives.
// The stretcher holds some audio (its latency): when the track ends, the node gives that out too
// and only then reports the end, so a hand-over follows the track's real last frame.
class TimePitchNode : public AudioNode {
public:
    explicit TimePitchNode(const AudioFormat& format);

    void setPitch(double cents) { pitch_.set(cents); } // -2400 ... 2400
    void setRate(double rate) { rate_.set(rate); }     // 1/32 ... 32
    float pitch() const { return pitch_.get(); }
    float rate() const { return rate_.get(); }

    Status acceptInputFormat(int bus, const AudioFormat& format) const override;
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;
    double timeRate() const noexcept override { return mode_ == Mode::Idle ? 1.0 : double(rate_.get()); }

private:
    enum class Mode { Idle, FadingIn, Running, FadingOut };

    void produce(AudioRenderContext& context, float* out, int frames) noexcept;
    void giveOutTail(AudioRenderContext& context, float* out, int frames) noexcept;
    void restartAfterEnd() noexcept;
    void fade(AudioRenderContext& context, float* out, int frames, double pitchScale) noexcept;
    void feed(const float* interleaved, int frames, bool last = false) noexcept;
    void feedLast(const float* interleaved, int frames) noexcept;
    int fetch(float* out, int frames) noexcept; // interleaved, right-aligned; returns frames got

    const AudioFormat format_;
    EffectParameter pitch_{0, -2400, 2400};
    EffectParameter rate_{1, 1.0f / 32, 32};

    // Output thread only; everything is made before the node is connected.
    RubberBandStretch stretch_;
    Mode mode_ = Mode::Idle;
    float fade_ = 0;
    bool inputEnded_ = false;  // the source's last frame went into the stretcher
    bool endReported_ = false; // and everything the stretcher held has been given out
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> outChannels_;
    std::vector<float*> inPointers_;
    std::vector<float*> outPointers_;
    std::vector<float> scratch_;
};
