#pragma once

#include "audio/engine/AudioFormat.h"
#include "shared/Result.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class AudioEngine;
class AudioNode;
class EffectSlot;

// The graph steps of the effect chain, on one engine, with the engine's Status checks in place of
// an exception guard.
namespace EffectChainWiring {

using Slots = std::array<std::shared_ptr<EffectSlot>, 8>;

struct ChainSource {
    std::shared_ptr<AudioNode> node;
    AudioFormat format; // of the main mixer's input bus 0
};

// Float at exactly 44.1 or 48 kHz: the only streams the chain is put into.
bool passesFormatGate(const AudioFormat& format);

// source -> nodes... -> main mixer, every connection with `format`.
Status connectChain(AudioEngine& engine, const AudioNode& source,
                    const std::vector<std::shared_ptr<AudioNode>>& nodes, const AudioFormat& format);
// Input, output, then the node itself; a refusal is ignored.
void takeOut(AudioEngine& engine, const AudioNode& node);
void connectToMixer(AudioEngine& engine, const AudioNode& source, const AudioFormat& format);
// Takes every slot's node for this engine out of it and makes the slot forget it.
void takeOutSlots(AudioEngine& engine, const Slots& positions);
// The node that feeds the chain: upstream from the mixer's bus 0 past every chain node.
std::optional<ChainSource> findChainSource(AudioEngine& engine, const Slots& positions);

} // namespace EffectChainWiring
