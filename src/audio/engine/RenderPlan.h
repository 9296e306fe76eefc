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
    bool tailHeld = false;   // a node still holds audio of a source that has ended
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
    // The same, with the source's end collected in `upstream` rather than in this call: a node that
    // holds audio (a stretcher's latency) reports the end itself once it has given out what it holds.
    bool pullInput(int bus, float* out, int frames, RenderCycle& upstream) noexcept;

    // A source calls this when it delivered its last frame at `frameOffset` of this call.
    void reportSourceEnd(int frameOffset) noexcept;
    // A node calls this in each call while it still has audio to give out after the source ended:
    // the engine then counts as delivering and keeps being rendered.
    void holdTail() noexcept;

private:
    const RenderPlan::Link* link(int bus) const;

    const RenderPlan& plan_;
    int entry_;
    RenderCycle& cycle_;
};
