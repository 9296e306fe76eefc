#pragma once

#include "audio/engine/AudioFormat.h"
#include "effects/EffectSlot.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class AudioEngine;
class AudioNode;

// The effect chain every engine player plays through: eight slots in chain order, each empty or
// holding one effect, built into each player's engine between its source and its main mixer.
class EffectChainManager {
public:
    static constexpr int kSlotCount = 8;
    using Slots = std::array<std::shared_ptr<EffectSlot>, kSlotCount>;

    static EffectChainManager& shared();
    EffectChainManager() = default;

    // The published slots (named so because "slots" is a Qt keyword).
    Slots effectSlots() const;
    void setSlot(int index, std::shared_ptr<EffectSlot> slot);
    bool hasPluginSlot() const;

    // Engines the chain is built into, by identity; each appears once.
    void registerEngine(const std::shared_ptr<AudioEngine>& engine);
    void removeEngine(const AudioEngine& engine);
    std::vector<std::shared_ptr<AudioEngine>> activeEngines() const;

    // source -> filled slots' nodes -> main mixer; straight to the mixer when every slot is empty
    // or a node cannot be connected. The caller has already disconnected the mixer's input.
    void attachEffects(AudioEngine& engine, const std::shared_ptr<AudioNode>& source,
                       const AudioFormat& format);
    // The same once plug-ins are ready; the connection is made on the main queue.
    void attachEffectsAsync(const std::shared_ptr<AudioEngine>& engine,
                            const std::shared_ptr<AudioNode>& source, const AudioFormat& format);
    // Takes this engine's slot nodes out of it and forgets them.
    void detachEffects(AudioEngine& engine);

private:
    using NodeKey = std::pair<int, std::uint64_t>; // slot index, engine key

    // Guards everything below; taken one call at a time, never while calling into an engine with
    // another manager's lock held.
    mutable std::mutex lock_;
    Slots slots_;
    std::vector<std::weak_ptr<AudioEngine>> activeEngines_;
    std::map<NodeKey, std::shared_ptr<AudioNode>> nodes_;
};
