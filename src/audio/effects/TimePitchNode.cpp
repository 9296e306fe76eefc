/*
 * Passes audio through a stretcher to change pitch and speed, and leaves the stretcher out when
 * both settings are neutral. render() picks the path from the mode: idle pulls straight to the
 * output, the two fades run dry and stretched audio side by side at normal speed, and running
 * pulls as much input as the stretcher needs. When the source ends, the held audio is played out
 * over as many calls as it takes before the end is reported. A render after that starts the
 * stretcher afresh.
 */
#include "audio/effects/TimePitchNode.h"

#include "audio/effects/EffectFormat.h"
#include "audio/engine/RenderPlan.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFadeSeconds = 0.01;
// Must not exceed kMaxRenderFrames, which sizes scratch_, in_ and the stretcher's largest block.
constexpr int kFeedBlock = 1024;
// Enough rounds to feed a whole block at rate 32; beyond that the rest of the call is silence.
constexpr int kMaxFeedRounds = 512;
} // namespace

TimePitchNode::TimePitchNode(const AudioFormat& format)
    : AudioNode(QStringLiteral("time pitch")), format_(format),
      stretch_(format.sampleRate, std::max(format.channels, 1), kMaxRenderFrames),
      in_(static_cast<std::size_t>(std::max(format.channels, 1)), std::vector<float>(kMaxRenderFrames)),
      outChannels_(in_.size(), std::vector<float>(kMaxRenderFrames)),
      scratch_(static_cast<std::size_t>(kMaxRenderFrames) * in_.size()) {
    // The stretcher takes one pointer per channel. They are collected once, so the inner vectors
    // must not be resized afterwards.
    for (std::size_t c = 0; c < in_.size(); ++c) {
        inPointers_.push_back(in_[c].data());
        outPointers_.push_back(outChannels_[c].data());
    }
}

Status TimePitchNode::acceptInputFormat(int bus, const AudioFormat& format) const {
    return acceptEffectFormat(*this, bus, format, format_, true);
}

void TimePitchNode::feedLast(const float* interleaved, int frames) noexcept {
    feed(interleaved, frames, true);
}

// Splits the interleaved frames into one buffer per channel. The source is left as it was, which
// fade() needs for its dry signal. With last set, frames may be 0 and the call still marks the
// end.
void TimePitchNode::feed(const float* interleaved, int frames, bool last) noexcept {
    const int channels = format_.channels;
    for (int c = 0; c < channels; ++c) {
        float* dst = in_[static_cast<std::size_t>(c)].data();
        for (int f = 0; f < frames; ++f) {
            dst[f] = interleaved[f * channels + c];
        }
    }
    stretch_.process(inPointers_.data(), static_cast<std::size_t>(frames), last);
}

// If 512 frames are wanted and 200 are ready, 312 frames of silence come first and the audio after
// them, so it runs on unbroken into the next block.
int TimePitchNode::fetch(float* out, int frames) noexcept {
    const int channels = format_.channels;
    const int got = static_cast<int>(stretch_.retrieve(
        outPointers_.data(), static_cast<std::size_t>(std::min(stretch_.available(), frames))));
    const int silent = frames - got;
    std::fill(out, out + silent * channels, 0.0f);
    for (int c = 0; c < channels; ++c) {
        const float* src = outChannels_[static_cast<std::size_t>(c)].data();
        for (int f = 0; f < got; ++f) {
            out[(silent + f) * channels + c] = src[f];
        }
    }
    return got;
}

void TimePitchNode::produce(AudioRenderContext& context, float* out, int frames) noexcept {
    // At rate 2, a block of 512 frames takes about 1024 input frames, pulled over several rounds.
    for (int round = 0; !inputEnded_ && stretch_.available() < frames && round < kMaxFeedRounds; ++round) {
        const std::size_t required = stretch_.samplesRequired();
        // Pulls 256 frames when the stretcher names no need although too little is ready, so each
        // round still makes progress.
        const int block = std::clamp(static_cast<int>(required == 0 ? 256 : required), 1, kFeedBlock);
        // The source's end inside this pull is ours to report, after what the stretcher holds.
        RenderCycle upstream;
        context.pullInput(0, scratch_.data(), block, upstream);
        if (upstream.sourceEnded) {
            // Only the frames before the end belong to the track; the rest of the block is
            // dropped.
            feedLast(scratch_.data(), upstream.framesBeforeEnd);
            inputEnded_ = true;
        } else {
            feed(scratch_.data(), block);
        }
    }
    // Also true when the end came in the loop above, so the tail starts in this same call.
    if (inputEnded_) {
        giveOutTail(context, out, frames);
    } else {
        fetch(out, frames);
    }
}

// Left-aligned: the held audio, then silence from the frame where it ran out, which is where the
// track ends for the output.
void TimePitchNode::giveOutTail(AudioRenderContext& context, float* out, int frames) noexcept {
    const int channels = format_.channels;
    const int waiting = stretch_.available();
    // available() can be -1 here, which would turn into a huge count if cast to size_t.
    const int got = waiting > 0 ? static_cast<int>(stretch_.retrieve(
                                      outPointers_.data(), static_cast<std::size_t>(std::min(waiting, frames))))
                                : 0;
    for (int c = 0; c < channels; ++c) {
        const float* src = outChannels_[static_cast<std::size_t>(c)].data();
        for (int f = 0; f < got; ++f) {
            out[f * channels + c] = src[f];
        }
    }
    std::fill(out + static_cast<std::ptrdiff_t>(got) * channels, out + static_cast<std::ptrdiff_t>(frames) * channels,
              0.0f);
    // After the last frames, available() is -1 once everything was read.
    if (got < frames || stretch_.available() < 0) {
        // With 200 frames left in a block of 512 the end is reported at 200. If exactly 512 were
        // left, the -1 check reports it at 512 now and not one empty call later.
        endReported_ = true;
        context.reportSourceEnd(got);
    } else {
        // More is held. inputEnded_ stays set, so the next render comes back here without pulling
        // input.
        context.holdTail();
    }
}

// Rendered again after the end: the source was sought back into the track.
void TimePitchNode::restartAfterEnd() noexcept {
    // After a final block the stretcher takes no more input until it is reset. It is then empty,
    // so an active node fades in from the dry signal again.
    stretch_.reset();
    inputEnded_ = false;
    endReported_ = false;
    if (mode_ != Mode::Idle) {
        mode_ = Mode::FadingIn;
        fade_ = 0;
    }
}

// Both paths at rate 1: the input goes out dry and into the stretcher, and the output moves from
// one to the other.
void TimePitchNode::fade(AudioRenderContext& context, float* out, int frames, double pitchScale) noexcept {
    const int channels = format_.channels;
    // Ratio 1 keeps the dry and stretched paths at the same pace, one input frame for each output
    // frame; the rate setting takes effect only in Running.
    stretch_.setTimeRatio(1.0);
    stretch_.setPitchScale(pitchScale);
    context.pullInput(0, scratch_.data(), frames);
    feed(scratch_.data(), frames);
    fetch(out, frames);
    const float step = static_cast<float>(1.0 / (kFadeSeconds * format_.sampleRate));
    const float direction = mode_ == Mode::FadingIn ? step : -step;
    for (int f = 0; f < frames; ++f) {
        // At 48000 Hz a full fade takes 480 frames. The clamp holds the end value for the rest of
        // the block, and the mode changes only after the loop.
        fade_ = std::clamp(fade_ + direction, 0.0f, 1.0f);
        for (int c = 0; c < channels; ++c) {
            const float dry = scratch_[static_cast<std::size_t>(f * channels + c)];
            float& sample = out[f * channels + c];
            sample = dry + (sample - dry) * fade_;
        }
    }
    if (mode_ == Mode::FadingIn && fade_ >= 1) {
        mode_ = Mode::Running;
    } else if (mode_ == Mode::FadingOut && fade_ <= 0) {
        mode_ = Mode::Idle;
    }
}

void TimePitchNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    const float cents = pitch_.get();
    const float rate = rate_.get();
    const bool neutral = cents == 0 && rate == 1;
    // The stretcher and its buffers are made for one channel count, so any other passes through
    // unprocessed.
    if (context.outputFormat().channels != format_.channels) {
        context.pullInput(0, out, frames);
        return;
    }
    // Checked before inputEnded_, which is still set at this point and would lead back into the
    // finished tail.
    if (endReported_) {
        restartAfterEnd();
    } else if (inputEnded_) {
        giveOutTail(context, out, frames); // settings moved meanwhile apply to the next track
        return;
    }
    if (mode_ == Mode::Idle) {
        if (neutral) {
            context.pullInput(0, out, frames);
            return;
        }
        // Drops audio left over from the last time the stretcher ran.
        stretch_.reset();
        mode_ = Mode::FadingIn;
        fade_ = 0;
    } else if (mode_ == Mode::Running && neutral) {
        // fade_ is kept when the direction turns, here and below, so the blend goes on from its
        // present level without a jump.
        mode_ = Mode::FadingOut;
    } else if (mode_ == Mode::FadingOut && !neutral) {
        mode_ = Mode::FadingIn;
    }
    // 1200 cents give 2.0, an octave up; -1200 give 0.5.
    const double pitchScale = std::exp2(double(cents) / 1200.0);
    if (mode_ == Mode::Running) {
        // The time ratio is output length over input length, so rate 2 becomes 0.5.
        stretch_.setTimeRatio(1.0 / rate);
        stretch_.setPitchScale(pitchScale);
        produce(context, out, frames);
    } else {
        // A fade-out already runs at scale 1, as the settings are neutral by then.
        fade(context, out, frames, mode_ == Mode::FadingIn ? pitchScale : 1.0);
    }
}
