/*
 * Wraps a Rubber Band stretcher in real-time mode and forwards calls to it. Audio goes in through
 * process() and comes out through retrieve(), with samplesRequired() and available() telling the
 * caller how much to move.
 */
#include "audio/effects/RubberBandStretch.h"

#include <rubberband/RubberBandStretcher.h>

using RubberBand::RubberBandStretcher;

RubberBandStretch::RubberBandStretch(double sampleRate, int channels, int maxBlock)
    : stretcher_(std::make_unique<RubberBandStretcher>(
          static_cast<std::size_t>(sampleRate), static_cast<std::size_t>(channels),
          RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster |
              RubberBandStretcher::OptionPitchHighConsistency)) {
    // Lets the library size its buffers now; no later process() call may pass more than maxBlock
    // frames.
    stretcher_->setMaxProcessSize(static_cast<std::size_t>(maxBlock));
}

// Defined here because unique_ptr needs the complete stretcher type, which the header only
// declares.
RubberBandStretch::~RubberBandStretch() = default;

void RubberBandStretch::setTimeRatio(double ratio) {
    // Callers may set the ratio on every render; an unchanged one costs only a comparison.
    if (stretcher_->getTimeRatio() != ratio) {
        stretcher_->setTimeRatio(ratio);
    }
}

void RubberBandStretch::setPitchScale(double scale) {
    if (stretcher_->getPitchScale() != scale) {
        stretcher_->setPitchScale(scale);
    }
}

void RubberBandStretch::reset() {
    stretcher_->reset();
}

std::size_t RubberBandStretch::samplesRequired() const {
    return stretcher_->getSamplesRequired();
}

void RubberBandStretch::process(const float* const* channels, std::size_t frames, bool final) {
    stretcher_->process(channels, frames, final);
}

int RubberBandStretch::available() const {
    // Gives -1 once the final block was processed and all output has been read.
    return stretcher_->available();
}

std::size_t RubberBandStretch::retrieve(float* const* channels, std::size_t frames) {
    return stretcher_->retrieve(channels, frames);
}

std::size_t RubberBandStretch::latency() const {
    return stretcher_->getLatency();
}
