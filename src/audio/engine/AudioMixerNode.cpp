/*
 * Mixes the connected input buses into one stereo block per render call. Each connected bus is
 * pulled into a shared scratch buffer, folded down to two channels and added to the output, and
 * the volume is applied once to the sum. The volume is the only state shared with other threads
 * and travels through a relaxed atomic.
 */
#include "audio/engine/AudioMixerNode.h"

#include "audio/engine/RenderPlan.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinus3dB = 0.70710678f;
}

// Sized once for the longest render call at the widest format, so render() never has to allocate.
AudioMixerNode::AudioMixerNode()
    : AudioNode(QStringLiteral("main mixer")),
      scratch_(static_cast<std::size_t>(kMaxRenderFrames) * AudioFormat::kMaxChannels) {}

void AudioMixerNode::setOutputVolume(float volume) {
    // std::clamp would pass NaN on, so non-finite values become silence; infinity gives 0 too, not
    // 1.
    if (!std::isfinite(volume)) {
        volume = 0;
    }
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void AudioMixerNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    // Buses are added onto this, so it must start at zero; with nothing connected the result is
    // silence.
    std::fill(out, out + frames * 2, 0.0f);
    for (int bus = 0; bus < kInputBuses; ++bus) {
        if (!context.isInputConnected(bus)) {
            continue;
        }
        const int channels = context.inputFormat(bus).channels;
        context.pullInput(bus, scratch_.data(), frames);
        mixToStereo(scratch_.data(), channels, out, frames);
    }
    ramp_.apply(out, frames, 2, volume_.load(std::memory_order_relaxed), context.outputFormat().sampleRate);
}

// Mono goes to both sides; beyond stereo, the centre and the further channels are folded in at
// -3 dB and the LFE of 5.1 and wider layouts is left out.
void AudioMixerNode::mixToStereo(const float* in, int channels, float* out, int frames) noexcept {
    for (int f = 0; f < frames; ++f) {
        const float* frame = in + f * channels;
        float left = 0;
        float right = 0;
        if (channels == 1) {
            left = right = frame[0];
        } else {
            left = frame[0];
            right = frame[1];
            for (int c = 2; c < channels; ++c) {
                // In a 5.1 frame, index 2 goes to both sides, 3 is skipped, 4 goes left and 5
                // right.
                if (c == 3 && channels >= 6) {
                    continue;
                }
                const float v = frame[c] * kMinus3dB;
                if (c == 2) {
                    left += v;
                    right += v;
                } else if (c % 2 == 0) {
                    left += v;
                } else {
                    right += v;
                }
            }
        }
        out[f * 2] += left;
        out[f * 2 + 1] += right;
    }
}
