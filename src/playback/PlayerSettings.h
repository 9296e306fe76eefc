#pragma once

#include "playback/ReplayGainMode.h"

class Preferences;

// The player's stored preferences with their defaults. Loading writes true under the two switches
// when they were never stored, so the settings window shows what the player does.
struct PlayerSettings {
    static constexpr float kDefaultVolume = 0.8f;
    static constexpr double kDefaultCrossfadeDuration = 3.0;

    float volume = kDefaultVolume;
    bool crossfadeEnabled = true;
    bool gaplessEnabled = true;
    double crossfadeDuration = kDefaultCrossfadeDuration;
    ReplayGainMode replayGainMode = ReplayGainMode::off;

    static PlayerSettings load(Preferences& preferences);
};
