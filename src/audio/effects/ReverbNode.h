#pragma once

#include "audio/effects/EffectParameter.h"
#include "audio/engine/AudioNode.h"

#include <array>
#include <atomic>
#include <vector>

// A room reverb of the Freeverb kind (eight damped combs and four all-passes per side) with
// thirteen parameter sets named after the rooms the effect offers, 0 "small room" to
// 12 "large hall 2", and a wet/dry mix. At mix 0 the input passes through untouched.
class ReverbNode : public AudioNode {
public:
    static constexpr int kPresetCount = 13;
    struct Room {
        const char* name;
        float roomSize; // comb feedback 0.7 + 0.28 * roomSize
        float damping;
        float width;
        float scale; // delay lengths relative to Freeverb's 44.1 kHz tunings
        float preDelayMs;
    };
    static const std::array<Room, kPresetCount>& rooms();

    explicit ReverbNode(const AudioFormat& format);

    void loadFactoryPreset(int index); // clamped to 0 ... 12
    void setWetDryMix(double percent) { mix_.set(percent); }
    int preset() const { return preset_.load(std::memory_order_relaxed); }
    float wetDryMix() const { return mix_.get(); }

    Status acceptInputFormat(int bus, const AudioFormat& format) const override;
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;

private:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    struct Line {
        float* data = nullptr;
        int length = 0;
        int position = 0;
        float store = 0; // the comb's damping filter
    };
    struct Side {
        std::array<Line, kCombs> combs;
        std::array<Line, kAllPasses> allPasses;
    };

    void setUpRoom(int index) noexcept;
    void clear() noexcept;
    float runSide(Side& side, float input) noexcept;

    const AudioFormat format_;
    std::atomic<int> preset_{0};
    EffectParameter mix_{25, 0, 100};

    // Output thread only.
    bool primed_ = false;
    bool idle_ = false;
    int presetInUse_ = -1;
    float wet_ = 0;
    float feedback_ = 0, damp_ = 0, wet1_ = 0, wet2_ = 0;
    std::vector<float> memory_;
    std::array<Side, 2> sides_;
    std::vector<float> preDelay_;
    int preDelayLength_ = 1;
    int preDelayPos_ = 0;
};
