/*
 * Presents one place in the effect chain to its callers while the manager does the work: switching
 * is passed on to the manager, and node calls add this slot's id to the engine key.
 */
#include "effects/BuiltInEffectSlot.h"

#include "effects/BuiltInEffectManager.h"

BuiltInEffectSlot::BuiltInEffectSlot(EffectSlotType type, BuiltInEffectManager& manager)
    : type_(type), manager_(manager) {}

QString BuiltInEffectSlot::displayName() const {
    switch (type_) {
    case EffectSlotType::eq:
        return QStringLiteral("Equalizer");
    case EffectSlotType::reverb:
        return QStringLiteral("Reverb");
    case EffectSlotType::delay:
        return QStringLiteral("Delay");
    case EffectSlotType::timePitch:
        return QStringLiteral("Pitch & Speed");
    case EffectSlotType::auPlugin:
        // Plug-ins are not built in and get the empty name below.
        break;
    }
    return {};
}

QString BuiltInEffectSlot::manufacturerName() const {
    return QStringLiteral("Built-in");
}

bool BuiltInEffectSlot::isBypassed() const {
    return !manager_.isEnabled();
}

void BuiltInEffectSlot::setBypassed(bool bypassed) {
    // Bypass is the inverse of the shared switch, so bypassing one slot silences the effect in its
    // sibling slots too, and the change is stored.
    manager_.setEnabled(!bypassed);
}

std::shared_ptr<AudioNode> BuiltInEffectSlot::createNode(std::uint64_t engineKey, const AudioFormat& format) {
    return manager_.createNode(engineKey, id(), format);
}

void BuiltInEffectSlot::removeNode(std::uint64_t engineKey) {
    manager_.removeNode(engineKey, id());
}

std::shared_ptr<AudioNode> BuiltInEffectSlot::node(std::uint64_t engineKey) const {
    return manager_.node(engineKey, id());
}
