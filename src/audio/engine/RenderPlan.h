#pragma once

#include "audio/engine/AudioFormat.h"

#include <memory>
#include <vector>

class AudioNode;

// An immutable snapshot of one engine's topology, compiled on a normal thread whenever the graph
// changes and read by the output thread without locks. It keeps its nodes alive, so a node the
// graph dropped is freed only when the last plan that names it is reclaimed.
struct RenderPlan {
    struct Link {
        int sourceEntry = -1; // index into entries, -1 when the bus is not connected
        AudioFormat format;
    };
    struct Entry {
        AudioNode* node = nullptr;
        AudioFormat outputFormat;
        int firstLink = 0; // links[firstLink + bus] describes input bus `bus`
        int inputCount = 0;
    };

    std::vector<std::shared_ptr<AudioNode>> nodes;
    std::vector<Entry> entries;
    std::vector<Link> links;
    int mixerEntry = -1;
};

// Signals that one render call collects from its nodes (the source's end, for the hand-over).
struct RenderCycle {
    bool sourceEnded = false;
    int framesBeforeEnd = 0; // frames of this call rendered before the source's last frame ended
};

// What a node sees of the plan while it renders: its formats and its inputs.
class AudioRenderContext {
public:
    AudioRenderContext(const RenderPlan& plan, int entry, RenderCycle& cycle)
        : plan_(plan), entry_(entry), cycle_(cycle) {}

    const AudioFormat& outputFormat() const { return plan_.entries[entry_].outputFormat; }
    // Invalid format when the bus is not connected.
    AudioFormat inputFormat(int bus) const;
    bool isInputConnected(int bus) const;

    // Renders `frames` frames of the node connected to input bus `bus` into `out` (in that
    // connection's format). Writes silence and returns false when nothing is connected.
    bool pullInput(int bus, float* out, int frames) noexcept;

    // A source calls this when it delivered its last frame at `frameOffset` of this call.
    void reportSourceEnd(int frameOffset) noexcept;

private:
    const RenderPlan::Link* link(int bus) const;

    const RenderPlan& plan_;
    int entry_;
    RenderCycle& cycle_;
};
