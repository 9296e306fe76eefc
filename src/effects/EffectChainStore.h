#pragma once

#include "effects/BuiltInEffects.h"
#include "effects/EffectChainConfig.h"
#include "effects/EffectChainWiring.h"

class AUPluginSlot;
class EffectSlot;

// Turns the chain's positions into the stored entries and back. Plug-in states travel in their own
// files in the plug-in presets folder, named after the slot.
class EffectChainStore {
public:
    EffectChainStore(const EffectChainConfig& config, BuiltInEffects effects);

    // The entries to save; writes each plug-in slot's state file on the way.
    EffectChainConfig::Slots capture(const EffectChainWiring::Slots& positions) const;
    // New positions with new ids; sets the built-in managers' switches from the entries.
    EffectChainWiring::Slots rebuild(const EffectChainConfig::Slots& entries) const;

private:
    EffectChainConfig::SlotConfig capturePlugin(const AUPluginSlot& slot) const;
    std::shared_ptr<EffectSlot> rebuildPlugin(const EffectChainConfig::SlotConfig& entry) const;

    const EffectChainConfig& config_;
    BuiltInEffects effects_;
};
