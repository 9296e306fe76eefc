/*
 * Runs the pulled input through ten peaking filters in series, in place, and crossfades with the
 * unprocessed signal when bypass is switched. Rendering goes in short chunks: before each one the
 * gains move a step towards their targets and the affected filters are recomputed, so a gain
 * change is spread over many small steps. Filter states last from call to call and are cleared
 * only once the node is fully bypassed.
 */
#include "audio/effects/EQNode.h"

#include "audio/effects/EffectFormat.h"
#include "audio/engine/RenderPlan.h"

#include <algorithm>
#include <cmath>

namespace {
// Gains are constant within a chunk. kGainFollow is a share per chunk, so changing this length
// also changes how fast gains move.
constexpr int kChunk = 32;
// Per chunk of 32 frames a gain moves this share of the way to its target (about 10 ms).
constexpr float kGainFollow = 0.07f;
constexpr double kFadeSeconds = 0.01;
} // namespace

// dry_ holds kMaxRenderFrames frames, the most one render call may ask for while fading.
EQNode::EQNode(const AudioFormat& format)
    : AudioNode(QStringLiteral("equaliser")),
      format_(format), targets_{EffectParameter(0, -96, 24), EffectParameter(0, -96, 24),
                                EffectParameter(0, -96, 24), EffectParameter(0, -96, 24),
                                EffectParameter(0, -96, 24), EffectParameter(0, -96, 24),
                                EffectParameter(0, -96, 24), EffectParameter(0, -96, 24),
                                EffectParameter(0, -96, 24), EffectParameter(0, -96, 24)},
      states_(static_cast<std::size_t>(std::max(format.channels, 1))),
      dry_(static_cast<std::size_t>(kMaxRenderFrames) * std::max(format.channels, 1)) {}

void EQNode::setBandGain(int band, double gainDb) {
    if (band >= 0 && band < kBands) {
        targets_[static_cast<std::size_t>(band)].set(gainDb);
    }
}

float EQNode::bandGain(int band) const {
    return band >= 0 && band < kBands ? targets_[static_cast<std::size_t>(band)].get() : 0.0f;
}

Status EQNode::acceptInputFormat(int bus, const AudioFormat& format) const {
    return acceptEffectFormat(*this, bus, format, format_, false);
}

// Without snap, a gain going from 0 to 10 dB reads 0.7, then 1.351, and lands on the target once
// within 0.001 dB, after which the band is skipped. With snap, sections are computed even for
// unchanged gains; the first render needs that, as gains_ starts at 0 with no coefficients made.
void EQNode::followGains(bool snap) noexcept {
    for (std::size_t b = 0; b < kBands; ++b) {
        const float target = targets_[b].get();
        float& gain = gains_[b];
        if (gain == target && !snap) {
            continue;
        }
        gain = snap || std::abs(target - gain) < 0.001f ? target : gain + (target - gain) * kGainFollow;
        sections_[b] = Biquad::peaking(format_.sampleRate, kCentres[b], kBandwidthOctaves, gain);
    }
}

// The sample stays a double from band to band and is narrowed once at the end. Each channel has
// its own states but shares the sections.
void EQNode::processChunk(float* data, int frames, int channels) noexcept {
    for (int c = 0; c < channels; ++c) {
        auto& state = states_[static_cast<std::size_t>(c)];
        for (int f = 0; f < frames; ++f) {
            double x = data[f * channels + c];
            for (std::size_t b = 0; b < kBands; ++b) {
                x = state[b].process(sections_[b], x);
            }
            data[f * channels + c] = static_cast<float>(x);
        }
    }
}

void EQNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    context.pullInput(0, out, frames);
    const int channels = std::min(context.outputFormat().channels, format_.channels);
    const float target = bypassed_.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    if (!primed_) {
        followGains(true);
        mix_ = target;
        primed_ = true;
    }
    if (mix_ == 0 && target == 0) {
        // Fully bypassed: the input goes out as it came; the filters start afresh next time.
        std::fill(states_.begin(), states_.end(), std::array<BiquadState, kBands>{});
        // Keeps gains at their targets while bypassed, so switching back on starts with the
        // current curve and not with a glide from an old one.
        followGains(true);
        return;
    }
    const bool fading = mix_ != target;
    if (fading) {
        // The chunks below overwrite out, so the fade needs its own copy of the input.
        std::copy(out, out + frames * channels, dry_.begin());
    }
    // The last chunk may be short: 100 frames run as 32, 32, 32 and 4.
    for (int done = 0; done < frames; done += kChunk) {
        followGains(false);
        processChunk(out + done * channels, std::min(kChunk, frames - done), channels);
    }
    if (fading) {
        const float step = static_cast<float>(1.0 / (kFadeSeconds * format_.sampleRate));
        for (int f = 0; f < frames; ++f) {
            // min and max stop mix_ exactly on the target, which the exact comparisons with 0 and
            // target above rely on.
            mix_ = target > mix_ ? std::min(target, mix_ + step) : std::max(target, mix_ - step);
            for (int c = 0; c < channels; ++c) {
                const float dry = dry_[static_cast<std::size_t>(f * channels + c)];
                out[f * channels + c] = dry + (out[f * channels + c] - dry) * mix_;
            }
        }
    }
}
