/*
 * Mixes the input down to one signal, delays it a little and sends it through two banks of comb
 * and all-pass filters whose outputs form the left and right reverb. The filter lines are slices
 * of one buffer, allocated in the constructor for the largest room scale. A preset change only
 * stores an index; the next render that is not idle lays the slices out anew and clears them.
 * Frames are then processed one by one and blended with the dry input.
 */
#include "audio/effects/ReverbNode.h"

#include "audio/effects/EffectFormat.h"
#include "audio/engine/RenderPlan.h"

#include <algorithm>
#include <cmath>

namespace {
// Line lengths in samples at 44100 Hz; scaled() converts them to the stream's rate and the room's
// size.
constexpr std::array<int, 8> kCombTunings{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassTunings{556, 441, 341, 225};
// The second side's lines are this much longer before scaling, so the two sides give different
// tails from the same input.
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 3.0f;
// Must be at least the largest scale in kRooms (1.60, the cathedral). A larger room would run its
// lines into their neighbours' memory.
constexpr float kMaxScale = 1.6f;
// Sizes the pre-delay buffer, so no room may ask for more; the longest now is 30 ms.
constexpr float kMaxPreDelayMs = 40;
constexpr double kMixRampSeconds = 0.01;

// Our own settings, chosen so that the decay grows from the small room to the halls.
constexpr std::array<ReverbNode::Room, ReverbNode::kPresetCount> kRooms{{
    {"small room", 0.40f, 0.60f, 0.70f, 0.50f, 2},
    {"medium room", 0.55f, 0.50f, 0.80f, 0.70f, 5},
    {"large room", 0.68f, 0.45f, 0.90f, 0.95f, 10},
    {"medium hall", 0.76f, 0.40f, 1.00f, 1.10f, 15},
    {"large hall", 0.84f, 0.35f, 1.00f, 1.30f, 20},
    {"plate", 0.74f, 0.15f, 1.00f, 0.70f, 0},
    {"medium chamber", 0.66f, 0.35f, 0.85f, 0.85f, 8},
    {"large chamber", 0.75f, 0.30f, 0.90f, 1.05f, 12},
    {"cathedral", 0.92f, 0.25f, 1.00f, 1.60f, 30},
    {"large room 2", 0.72f, 0.55f, 0.90f, 1.00f, 10},
    {"medium hall 2", 0.78f, 0.45f, 1.00f, 1.15f, 15},
    {"medium hall 3", 0.80f, 0.30f, 1.00f, 1.20f, 18},
    {"large hall 2", 0.87f, 0.35f, 1.00f, 1.45f, 25},
}};

// For 1116 at 48000 Hz and scale 0.5 this gives 607. The floor of 1 keeps a line from having no
// slot to read.
int scaled(int tuning, double rate, float scale) {
    return std::max(1, static_cast<int>(tuning * rate / 44100.0 * scale));
}
} // namespace

const std::array<ReverbNode::Room, ReverbNode::kPresetCount>& ReverbNode::rooms() {
    return kRooms;
}

// Reserves memory only. The lines get their pointers in setUpRoom(), which the first audible
// render calls because presetInUse_ starts at -1.
ReverbNode::ReverbNode(const AudioFormat& format) : AudioNode(QStringLiteral("reverb")), format_(format) {
    std::size_t total = 0;
    for (int side = 0; side < 2; ++side) {
        for (int t : kCombTunings) {
            total += static_cast<std::size_t>(scaled(t + side * kStereoSpread, format.sampleRate, kMaxScale));
        }
        for (int t : kAllPassTunings) {
            total += static_cast<std::size_t>(scaled(t + side * kStereoSpread, format.sampleRate, kMaxScale));
        }
    }
    memory_.assign(total, 0.0f);
    preDelay_.assign(static_cast<std::size_t>(format.sampleRate * kMaxPreDelayMs / 1000) + 2, 0.0f);
}

void ReverbNode::loadFactoryPreset(int index) {
    preset_.store(std::clamp(index, 0, kPresetCount - 1), std::memory_order_relaxed);
}

Status ReverbNode::acceptInputFormat(int bus, const AudioFormat& format) const {
    return acceptEffectFormat(*this, bus, format, format_, false);
}

// Lays the lines of the room out in the memory made up front; no allocation here.
void ReverbNode::setUpRoom(int index) noexcept {
    const Room& room = kRooms[static_cast<std::size_t>(index)];
    float* next = memory_.data();
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < kCombs; ++i) {
            Line& line = sides_[s].combs[i];
            line =
                Line{next, scaled(kCombTunings[i] + s * kStereoSpread, format_.sampleRate, room.scale), 0, 0};
            // Steps by the longest possible length, not the room's own, to match the constructor's
            // sum; each line therefore starts at the same place in every preset.
            next += scaled(kCombTunings[i] + s * kStereoSpread, format_.sampleRate, kMaxScale);
        }
        for (int i = 0; i < kAllPasses; ++i) {
            Line& line = sides_[s].allPasses[i];
            line = Line{next, scaled(kAllPassTunings[i] + s * kStereoSpread, format_.sampleRate, room.scale),
                        0, 0};
            next += scaled(kAllPassTunings[i] + s * kStereoSpread, format_.sampleRate, kMaxScale);
        }
    }
    // A roomSize of 0.40 gives 0.812 and 0.92 gives 0.9576. The value has to stay below 1 or the
    // combs would not decay.
    feedback_ = 0.7f + 0.28f * room.roomSize;
    damp_ = room.damping * 0.4f;
    // wet1_ weights a side's own bank, wet2_ the opposite one. Width 1 gives 3 and 0, full
    // separation; width 0.7 gives 2.55 and 0.45.
    wet1_ = kWetScale * (room.width / 2 + 0.5f);
    wet2_ = kWetScale * ((1 - room.width) / 2);
    preDelayLength_ = std::max(1, static_cast<int>(format_.sampleRate * room.preDelayMs / 1000));
    presetInUse_ = index;
    // The old samples belong to other line lengths, so a preset change cuts the current tail.
    clear();
}

// Line positions may stay where they are, since all slots become equal. Also works before any room
// is set up, as it goes through memory_ and not the line pointers.
void ReverbNode::clear() noexcept {
    std::fill(memory_.begin(), memory_.end(), 0.0f);
    std::fill(preDelay_.begin(), preDelay_.end(), 0.0f);
    preDelayPos_ = 0;
    for (Side& side : sides_) {
        for (Line& line : side.combs) {
            line.store = 0;
        }
    }
}

// The combs run in parallel on the same input and are summed; the all-passes then run one after
// another on that sum.
float ReverbNode::runSide(Side& side, float input) noexcept {
    float sum = 0;
    for (Line& comb : side.combs) {
        const float y = comb.data[comb.position];
        // A one-pole low-pass inside the loop: a higher damp_ keeps more of the previous value, so
        // treble dies away sooner than bass.
        comb.store = y * (1 - damp_) + comb.store * damp_;
        // Below this the tail is inaudible; flushing keeps denormals off the output thread.
        if (std::abs(comb.store) < 1e-20f) {
            comb.store = 0;
        }
        comb.data[comb.position] = input + comb.store * feedback_;
        comb.position = comb.position + 1 == comb.length ? 0 : comb.position + 1;
        sum += y;
    }
    for (Line& pass : side.allPasses) {
        const float buffered = pass.data[pass.position];
        // Needs sum before the next line replaces it. With sum 0.5 and buffered 1, the slot gets
        // 1.0 and the stage puts out 0.5.
        pass.data[pass.position] = sum + buffered * 0.5f;
        sum = buffered - sum;
        pass.position = pass.position + 1 == pass.length ? 0 : pass.position + 1;
    }
    return sum;
}

void ReverbNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    context.pullInput(0, out, frames);
    const int channels = std::min(context.outputFormat().channels, format_.channels);
    const float mixTarget = mix_.get() / 100.0f;
    if (!primed_) {
        wet_ = mixTarget;
        primed_ = true;
    }
    // Returns before the preset check, so a preset chosen at mix 0 is set up only when the mix
    // rises.
    if (wet_ == 0 && mixTarget == 0) {
        if (!idle_) {
            clear();
            idle_ = true;
        }
        return;
    }
    idle_ = false;
    if (const int wanted = preset_.load(std::memory_order_relaxed); wanted != presetInUse_) {
        setUpRoom(wanted);
    }
    const float step = static_cast<float>(1.0 / (kMixRampSeconds * format_.sampleRate));
    for (int f = 0; f < frames; ++f) {
        float* frame = out + f * channels;
        float input = 0;
        for (int c = 0; c < channels; ++c) {
            input += frame[c];
        }
        // Averages the channels, then doubles: stereo gives (L + R) * 0.015, mono x * 0.03.
        input *= kInputGain / static_cast<float>(std::max(channels, 1)) * 2;
        float& slot = preDelay_[static_cast<std::size_t>(preDelayPos_)];
        // Reading the slot before overwriting it makes the delay exactly preDelayLength_ frames.
        const float delayedInput = slot;
        slot = input;
        preDelayPos_ = preDelayPos_ + 1 >= preDelayLength_ ? 0 : preDelayPos_ + 1;
        const float left = runSide(sides_[0], delayedInput);
        const float right = runSide(sides_[1], delayedInput);
        const std::array<float, 2> wet{left * wet1_ + right * wet2_, right * wet1_ + left * wet2_};
        wet_ = mixTarget > wet_ ? std::min(mixTarget, wet_ + step) : std::max(mixTarget, wet_ - step);
        for (int c = 0; c < channels; ++c) {
            // Mono gets the mean of both sides; with more than two channels, even ones take the
            // left and odd ones the right.
            const float w = channels == 1 ? (wet[0] + wet[1]) / 2 : wet[static_cast<std::size_t>(c % 2)];
            frame[c] += (w - frame[c]) * wet_;
        }
    }
}
