#pragma once

#include "models/Track.h"
#include "playback/ReplayGainMode.h"

#include <optional>

// The volume arithmetic of the player: what a caller's request becomes, and what an engine player
// is given for a track once ReplayGain corrects the user's volume.
class PlayerVolume {
public:
    // 0...1. NaN and +infinity read as full volume, -infinity as silence, like the remote API.
    static float clampRequested(float volume);
    // The user's volume times the track's (or album's) gain factor, clamped to 0...1.
    static float replayGainVolume(float volume, ReplayGainMode mode, const std::optional<Track>& track);
};
