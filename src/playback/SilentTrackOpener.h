#pragma once

#include "models/Track.h"
#include "shared/Result.h"

#include <memory>

class AudioOutput;
class AudioPlayer;
class AudioPlayerDelegate;
class EffectChainManager;

// Opens a track in a new engine player without a sound: decoded ahead, at its start (the start of
// a CUE sub-track) with its end set, effects attached, at the volume asked for, but not playing
// until it is resumed or handed over to. Used for the pre-opened next track and the crossfade.
class SilentTrackOpener {
public:
    static Result<std::shared_ptr<AudioPlayer>> open(const Track& track,
                                                     const std::shared_ptr<AudioOutput>& output,
                                                     AudioPlayerDelegate* delegate,
                                                     EffectChainManager& effects, float volume);
    // Silences and stops a player that was never handed on; its reports go nowhere.
    static void discard(const std::shared_ptr<AudioPlayer>& player);
};
