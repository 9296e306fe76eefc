/*
 * Gathers the four shared managers into one bundle of references and maps a slot type to its
 * manager; copies of the bundle still refer to the same managers.
 */
#include "effects/BuiltInEffects.h"

#include "effects/DelayManager.h"
#include "effects/EQManager.h"
#include "effects/PitchSpeedManager.h"
#include "effects/ReverbManager.h"

BuiltInEffects BuiltInEffects::shared() {
    // In this order, as a whole-effects capture takes them.
    EQManager& eq = EQManager::shared();
    ReverbManager& reverb = ReverbManager::shared();
    DelayManager& delay = DelayManager::shared();
    PitchSpeedManager& pitchSpeed = PitchSpeedManager::shared();
    return BuiltInEffects{eq, reverb, delay, pitchSpeed};
}

// Callers must allow for null, which is the answer for a plug-in type or a value outside the enum.
BuiltInEffectManager* BuiltInEffects::manager(EffectSlotType type) const {
    switch (type) {
    case EffectSlotType::eq:
        return &eq;
    case EffectSlotType::reverb:
        return &reverb;
    case EffectSlotType::delay:
        return &delay;
    case EffectSlotType::timePitch:
        return &pitchSpeed;
    case EffectSlotType::auPlugin:
        break;
    }
    return nullptr;
}
