#pragma once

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
};
