/*
 * Links, unlinks and traces the effect nodes between an engine's source and its main mixer. The
 * functions keep no state of their own: the graph is in the engine, and each slot hands out its
 * node by the engine's key. The order matters when a chain is rebuilt: findChainSource()
 * recognises chain nodes by asking the slots, so it has to run before takeOutSlots() makes them
 * forget those nodes.
 */
#include "effects/EffectChainWiring.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioNode.h"
#include "effects/EffectSlot.h"

#include <algorithm>

// The rates are compared exactly: Float32 at 48000 passes, Float32 at 96000 and any integer format
// do not.
bool EffectChainWiring::passesFormatGate(const AudioFormat& format) {
    const bool floating = format.commonFormat == AudioFormat::CommonFormat::Float32 ||
                          format.commonFormat == AudioFormat::CommonFormat::Float64;
    return floating && (format.sampleRate == 44100.0 || format.sampleRate == 48000.0);
}

Status EffectChainWiring::connectChain(AudioEngine& engine, const AudioNode& source,
                                       const std::vector<std::shared_ptr<AudioNode>>& nodes,
                                       const AudioFormat& format) {
    // Each node is linked to the one before it, so with no nodes the source goes straight to the
    // mixer. The first refusal ends the work, and connections made until then stay for the caller
    // to deal with.
    const AudioNode* previous = &source;
    for (const auto& node : nodes) {
        if (Status s = engine.connect(*previous, *node, format); !s) {
            return s;
        }
        previous = node.get();
    }
    return engine.connect(*previous, engine.mainMixerNode(), format);
}

void EffectChainWiring::takeOut(AudioEngine& engine, const AudioNode& node) {
    if (!engine.isAttached(node)) {
        return;
    }
    (void)engine.disconnectNodeInput(node);
    (void)engine.disconnectNodeOutput(node);
    (void)engine.detach(node);
}

// The old output goes first, so that the source no longer feeds a chain node when it is linked to
// the mixer.
void EffectChainWiring::connectToMixer(AudioEngine& engine, const AudioNode& source,
                                       const AudioFormat& format) {
    (void)engine.disconnectNodeOutput(source);
    (void)engine.connect(source, engine.mainMixerNode(), format);
}

void EffectChainWiring::takeOutSlots(AudioEngine& engine, const Slots& positions) {
    for (const auto& slot : positions) {
        if (!slot) {
            continue;
        }
        if (const std::shared_ptr<AudioNode> node = slot->node(engine.key())) {
            takeOut(engine, *node);
        }
        // Has to follow takeOut(): once the slot has forgotten the node, it can no longer be found
        // here to be detached.
        slot->removeNode(engine.key());
    }
}

// Walks upstream from the mixer while the current node belongs to a slot. With player -> eq ->
// reverb -> mixer it starts at reverb, steps to eq, then to player, which no slot owns and which
// is therefore the source. With no effects linked, the mixer's direct input is returned.
std::optional<EffectChainWiring::ChainSource> EffectChainWiring::findChainSource(AudioEngine& engine,
                                                                                 const Slots& positions) {
    AudioMixerNode& mixer = engine.mainMixerNode();
    const std::optional<AudioConnectionPoint> point = engine.inputConnectionPoint(mixer, 0);
    if (!point || !point->node) {
        return std::nullopt;
    }
    std::vector<const AudioNode*> chainNodes;
    for (const auto& slot : positions) {
        if (slot) {
            if (const auto node = slot->node(engine.key())) {
                chainNodes.push_back(node.get());
            }
        }
    }
    std::shared_ptr<AudioNode> current = point->node;
    // Guards against a loop in the graph: if two chain nodes feed each other, the second visit
    // ends the search with none instead of going round forever.
    std::vector<const AudioNode*> visited{current.get()};
    while (std::find(chainNodes.begin(), chainNodes.end(), current.get()) != chainNodes.end()) {
        const std::optional<AudioConnectionPoint> upstream = engine.inputConnectionPoint(*current, 0);
        if (!upstream || !upstream->node ||
            std::find(visited.begin(), visited.end(), upstream->node.get()) != visited.end()) {
            return std::nullopt;
        }
        current = upstream->node;
        visited.push_back(current.get());
    }
    return ChainSource{current, engine.inputFormat(mixer, 0)};
}
