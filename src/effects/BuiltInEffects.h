#pragma once

#include "effects/EffectSlotType.h"

class BuiltInEffectManager;
class DelayManager;
class EQManager;
class PitchSpeedManager;
class ReverbManager;

// The four built-in effect managers, handed around together (the program's shared ones, or a
// test's own).
struct BuiltInEffects {
    EQManager& eq;
    ReverbManager& reverb;
    DelayManager& delay;
    PitchSpeedManager& pitchSpeed;

    static BuiltInEffects shared();
    // The manager behind a built-in type; none for plug-ins.
    BuiltInEffectManager* manager(EffectSlotType type) const;
};
