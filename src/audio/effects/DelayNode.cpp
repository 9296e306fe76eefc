/*
 * Pulls the input straight into the output buffer and then works on it in place, frame by frame.
 * For each channel it reads an older sample from a ring buffer, low-passes it, writes the input
 * plus the fed-back repeat at the write position, and blends the repeat into the output. One write
 * position serves all channels, so it moves only after the whole frame is done. Settings are read
 * once per call and approached gradually.
 */
#include "audio/effects/DelayNode.h"

#include "audio/effects/EffectFormat.h"
#include "audio/engine/RenderPlan.h"

#include <algorithm>
#include <cmath>

namespace {
// The delay time glides to a new setting (a tape-like pitch bend, never a jump and a click).
constexpr double kGlideSeconds = 0.05;
constexpr double kMixRampSeconds = 0.01;
} // namespace

// At 48000 Hz length_ is 96004: the longest delay of 96000 frames plus four spare, so the read
// point and its neighbour stay clear of the slot being written.
DelayNode::DelayNode(const AudioFormat& format)
    : AudioNode(QStringLiteral("delay")), format_(format),
      length_(static_cast<int>(std::ceil(kMaxDelaySeconds * format.sampleRate)) + 4),
      cutoff_(15000, 10, static_cast<float>(format.sampleRate / 2)),
      filterStates_(static_cast<std::size_t>(std::max(format.channels, 1))),
      line_(static_cast<std::size_t>(length_) * std::max(format.channels, 1)) {}

Status DelayNode::acceptInputFormat(int bus, const AudioFormat& format) const {
    return acceptEffectFormat(*this, bus, format, format_, false);
}

// Recomputes the coefficients only when the cutoff has changed. cutoffInUse_ starts at -1, below
// the allowed range, so the first call gets through.
void DelayNode::updateFilter(float cutoff) noexcept {
    if (cutoff == cutoffInUse_) {
        return;
    }
    cutoffInUse_ = cutoff;
    // Near Nyquist the section would do nothing but add rounding: leave it out.
    filtering_ = cutoff < format_.sampleRate * 0.45;
    if (filtering_) {
        lowPass_ = Biquad::lowPass(format_.sampleRate, cutoff);
    }
}

// With length_ 96004, writePos_ 10 and a delay of 20.5, position is -10.5, wraps to 95993.5 and
// gives the midpoint of slots 95993 and 95994.
float DelayNode::readDelayed(int channel, double delaySamples) const noexcept {
    const float* line = line_.data() + static_cast<std::ptrdiff_t>(channel) * length_;
    double position = writePos_ - delaySamples;
    if (position < 0) {
        position += length_;
    }
    const int i0 = static_cast<int>(position);
    const float frac = static_cast<float>(position - i0);
    const int i1 = i0 + 1 == length_ ? 0 : i0 + 1;
    return line[i0] + (line[i1] - line[i0]) * frac;
}

void DelayNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    context.pullInput(0, out, frames);
    const int channels = std::min(context.outputFormat().channels, format_.channels);
    const float mixTarget = mix_.get() / 100.0f;
    // At least one frame, so the feedback never meets the sample being written.
    const double delayTarget = std::max(1.0, double(delayTime_.get()) * format_.sampleRate);
    if (!primed_) {
        delaySamples_ = delayTarget;
        wet_ = mixTarget;
        primed_ = true;
    }
    // Both must be 0, so a fade-out still runs to its end. The line is wiped once, or old echoes
    // would sound when the mix is raised again.
    if (wet_ == 0 && mixTarget == 0) {
        if (!idle_) {
            std::fill(line_.begin(), line_.end(), 0.0f);
            std::fill(filterStates_.begin(), filterStates_.end(), BiquadState{});
            idle_ = true;
        }
        delaySamples_ = delayTarget;
        return;
    }
    idle_ = false;
    updateFilter(cutoff_.get());
    const float feedback = feedback_.get() / 100.0f;
    const double glide = 1.0 / (kGlideSeconds * format_.sampleRate);
    const float mixStep = static_cast<float>(1.0 / (kMixRampSeconds * format_.sampleRate));
    for (int f = 0; f < frames; ++f) {
        // At 48000 Hz this closes 1/2400 of the remaining gap per frame. Such an approach never
        // quite arrives, hence the snap below.
        delaySamples_ += (delayTarget - delaySamples_) * glide;
        if (std::abs(delayTarget - delaySamples_) < 1e-3) {
            delaySamples_ = delayTarget;
        }
        wet_ = mixTarget > wet_ ? std::min(mixTarget, wet_ + mixStep) : std::max(mixTarget, wet_ - mixStep);
        for (int c = 0; c < channels; ++c) {
            float& sample = out[f * channels + c];
            float delayed = readDelayed(c, delaySamples_);
            if (filtering_) {
                delayed =
                    static_cast<float>(filterStates_[static_cast<std::size_t>(c)].process(lowPass_, delayed));
            }
            // Must come before the mix, which overwrites sample. The stored repeat is already
            // filtered, so at 50 % feedback successive echoes fall to 1/2, 1/4, 1/8 and lose more
            // treble on each pass.
            line_[static_cast<std::size_t>(c) * length_ + writePos_] = sample + delayed * feedback;
            sample += (delayed - sample) * wet_;
        }
        writePos_ = writePos_ + 1 == length_ ? 0 : writePos_ + 1;
    }
}
