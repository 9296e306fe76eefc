#pragma once

#include <cstddef>
#include <memory>

namespace RubberBand {
class RubberBandStretcher;
}

// The one place that talks to Rubber Band: a real-time stretcher on the R2 ("faster") engine,
// made off the output thread for one rate, channel count and maximum block.
class RubberBandStretch {
public:
    RubberBandStretch(double sampleRate, int channels, int maxBlock);
    ~RubberBandStretch();

    RubberBandStretch(const RubberBandStretch&) = delete;
    RubberBandStretch& operator=(const RubberBandStretch&) = delete;

    // The calls below are safe on the output thread once made.
    void setTimeRatio(double ratio);
    void setPitchScale(double scale);
    void reset();
    std::size_t samplesRequired() const;
    // `final`: these are the last frames; the stretcher then gives out all it holds.
    void process(const float* const* channels, std::size_t frames, bool final = false);
    int available() const;
    std::size_t retrieve(float* const* channels, std::size_t frames);
    std::size_t latency() const;

private:
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
};
