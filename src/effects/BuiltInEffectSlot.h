#pragma once

#include "effects/EffectSlot.h"

class BuiltInEffectManager;

// A built-in effect in the chain: an identity and a type. Switch and settings belong to the
// effect's manager, so every slot of one type shares them; each slot has its own node per engine.
class BuiltInEffectSlot : public EffectSlot {
public:
    BuiltInEffectSlot(EffectSlotType type, BuiltInEffectManager& manager);

    EffectSlotType slotType() const override { return type_; }
    QString displayName() const override;
    QString manufacturerName() const override;
    bool isBypassed() const override;
    void setBypassed(bool bypassed) override;
    std::shared_ptr<AudioNode> createNode(std::uint64_t engineKey, const AudioFormat& format) override;
    void removeNode(std::uint64_t engineKey) override;
    std::shared_ptr<AudioNode> node(std::uint64_t engineKey) const override;

    BuiltInEffectManager& manager() const { return manager_; }

private:
    const EffectSlotType type_;
    BuiltInEffectManager& manager_;
};
