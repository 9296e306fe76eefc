#include "effects/EffectChainStore.h"

#include "effects/BuiltInEffectManager.h"
#include "effects/BuiltInEffectSlot.h"

#include <QDir>

EffectChainStore::EffectChainStore(const EffectChainConfig& config, BuiltInEffects effects)
    : config_(config), effects_(effects) {}

EffectChainConfig::Slots EffectChainStore::capture(const EffectChainWiring::Slots& positions) const {
    QDir().mkpath(config_.pluginPresetsDirectory());
    EffectChainConfig::Slots entries;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& slot = positions[i];
        if (!slot || slot->slotType() == EffectSlotType::auPlugin) {
            continue;
        }
        entries[i] = EffectChainConfig::SlotConfig{slot->slotType(), slot->isBypassed(), {}, {}, {}, {}};
    }
    return entries;
}

EffectChainWiring::Slots EffectChainStore::rebuild(const EffectChainConfig::Slots& entries) const {
    EffectChainWiring::Slots positions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!entry) {
            continue;
        }
        if (BuiltInEffectManager* manager = effects_.manager(entry->type)) {
            positions[i] = std::make_shared<BuiltInEffectSlot>(entry->type, *manager);
            manager->setEnabled(!entry->isBypassed);
        }
    }
    return positions;
}
