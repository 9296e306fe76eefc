/*
 * Lets a node render its inputs by bus number. A pull looks up the link of the current entry,
 * makes a context for the source entry and calls that node's render(), so a chain of nodes renders
 * recursively within one call. Source ends and held tails gather in the shared RenderCycle unless
 * a node passes its own.
 */
#include "audio/engine/RenderPlan.h"

#include "audio/engine/AudioNode.h"

#include <algorithm>

const RenderPlan::Link* AudioRenderContext::link(int bus) const {
    const RenderPlan::Entry& entry = plan_.entries[entry_];
    if (bus < 0 || bus >= entry.inputCount) {
        return nullptr;
    }
    const RenderPlan::Link& l = plan_.links[entry.firstLink + bus];
    return l.sourceEntry >= 0 ? &l : nullptr;
}

AudioFormat AudioRenderContext::inputFormat(int bus) const {
    const RenderPlan::Link* l = link(bus);
    return l ? l->format : AudioFormat{};
}

bool AudioRenderContext::isInputConnected(int bus) const {
    return link(bus) != nullptr;
}

bool AudioRenderContext::pullInput(int bus, float* out, int frames) noexcept {
    return pullInput(bus, out, frames, cycle_);
}

bool AudioRenderContext::pullInput(int bus, float* out, int frames, RenderCycle& upstreamCycle) noexcept {
    const RenderPlan::Link* l = link(bus);
    if (!l) {
        // An unconnected bus has no format, so the silence is sized by this node's own output
        // channels.
        const int channels = std::max(1, plan_.entries[entry_].outputFormat.channels);
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
        return false;
    }
    AudioRenderContext upstream(plan_, l->sourceEntry, upstreamCycle);
    plan_.entries[l->sourceEntry].node->render(upstream, out, frames);
    return true;
}

void AudioRenderContext::holdTail() noexcept {
    cycle_.tailHeld = true;
}

void AudioRenderContext::reportSourceEnd(int frameOffset) noexcept {
    // The first end reported in a cycle wins; later ones do not move the offset.
    if (!cycle_.sourceEnded) {
        cycle_.sourceEnded = true;
        cycle_.framesBeforeEnd = frameOffset;
    }
}
