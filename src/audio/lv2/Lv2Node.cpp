/*
 * Pulls its input into the output buffer, runs the plug-in over a copy of it and blends the two by
 * a wet level that glides to 0 or 1 after a bypass switch. setBypass() only stores the wish, which
 * render() reads once per call. Once fully bypassed, the plug-in is not run.
 */
#include "audio/lv2/Lv2Node.h"

#include "audio/effects/EffectFormat.h"
#include "audio/engine/RenderPlan.h"

#include <algorithm>

namespace {
constexpr double kFadeSeconds = 0.01;
}

// processed_ takes its size from dry_, so dry_ must stay declared first.
Lv2Node::Lv2Node(std::unique_ptr<Lv2Instance> instance, const AudioFormat& format)
    : AudioNode(QStringLiteral("plug-in")), instance_(std::move(instance)), format_(format),
      dry_(static_cast<std::size_t>(kMaxRenderFrames) * std::max(format.channels, 1)),
      processed_(dry_.size()) {}

Status Lv2Node::acceptInputFormat(int bus, const AudioFormat& format) const {
    return acceptEffectFormat(*this, bus, format, format_, true);
}

void Lv2Node::render(AudioRenderContext& context, float* out, int frames) noexcept {
    context.pullInput(0, out, frames);
    const float target = bypassed_.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    // The first render starts at the target, so a node bypassed beforehand does not fade.
    if (!primed_) {
        wet_ = target;
        primed_ = true;
    }
    if (wet_ == 0 && target == 0) {
        return;
    }
    const int channels = format_.channels;
    std::copy(out, out + frames * channels, dry_.begin());
    for (int done = 0; done < frames;) {
        const int block = std::min(instance_->maxBlock(), frames - done);
        instance_->process(dry_.data() + done * channels, processed_.data() + done * channels, block);
        done += block;
    }
    if (wet_ == 1 && target == 1) {
        std::copy(processed_.begin(), processed_.begin() + frames * channels, out);
        return;
    }
    // At 48000 Hz the step is 1 / 480, a fade of 480 frames; wet_ carries it on across calls.
    const float step = static_cast<float>(1.0 / (kFadeSeconds * format_.sampleRate));
    for (int f = 0; f < frames; ++f) {
        if (wet_ != target) {
            // min and max land exactly on the target, which the equality tests on wet_ depend on.
            wet_ = target > wet_ ? std::min(target, wet_ + step) : std::max(target, wet_ - step);
        }
        for (int c = 0; c < channels; ++c) {
            const std::size_t i = static_cast<std::size_t>(f * channels + c);
            out[i] = dry_[i] + (processed_[i] - dry_[i]) * wet_;
        }
    }
}
