#pragma once

#include "audio/engine/AudioFormat.h"

class AudioPlayer;
class EffectChainManager;

// Puts the effect chain between a newly opened player's source and its main mixer. Only float
// streams at 44.1 or 48 kHz go through it; anything else plays straight into the mixer.
class PlayerEffectAttacher {
public:
    static bool passesGate(const AudioFormat& format);
    static void attach(AudioPlayer& player, EffectChainManager& effects);
};
