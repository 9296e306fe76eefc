#pragma once

#include "audio/engine/AudioNode.h"

#include <cstdint>
#include <functional>

// A source node for graph tests: channel c of frame n is signal(n, c). It counts the frames it
// was asked for, so a test sees how fast a node pulls.
class GeneratedSignalNode : public AudioNode {
public:
    using Signal = std::function<float(std::int64_t frame, int channel)>;

    explicit GeneratedSignalNode(Signal signal);
    int numberOfInputs() const override { return 0; }
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;
    std::int64_t position() const { return position_; }

    static Signal sine(double hz, double sampleRate, double amplitude = 0.5);
    static Signal impulse();
    // Pseudo-random, the same on every run.
    static Signal noise();

private:
    Signal signal_;
    std::int64_t position_ = 0;
};
