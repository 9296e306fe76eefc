/*
 * Builds a player step by step and returns it only if preparing and setting the volume both
 * succeed. The delegate and end position are set before preparing, the effects are attached after
 * the last step that can fail, and the seek to the start comes at the end.
 */
#include "playback/SilentTrackOpener.h"

#include "audio/engine/AudioPlayer.h"
#include "models/PlayableTrackPath.h"
#include "playback/PlayerEffectAttacher.h"

Result<std::shared_ptr<AudioPlayer>> SilentTrackOpener::open(const Track& track,
                                                             const std::shared_ptr<AudioOutput>& output,
                                                             AudioPlayerDelegate* delegate,
                                                             EffectChainManager& effects, float volume) {
    auto player = AudioPlayer::create(output);
    player->setDelegate(delegate);
    // A missing or zero end time sets no end position.
    if (track.endTime && *track.endTime > 0) {
        player->setEndPosition(track.endTime); // the engine ends the sub-track on its last frame
    }
    if (Status prepared = player->prepare(PlayableTrackPath::urlOf(track)); !prepared) {
        // No effects are attached yet, so stopping is enough; the caller gets the error and no
        // player.
        discard(player);
        return prepared.error();
    }
    if (Status level = player->setVolume(volume); !level) {
        discard(player);
        return level.error();
    }
    // Last: a player whose effects are attached is only let go through the delayed clean-up.
    PlayerEffectAttacher::attach(*player, effects);
    // An offset of 0 needs no seek.
    if (const double start = PlayableTrackPath::startOffset(track); start > 0) {
        player->seek(start);
    }
    return player;
}

void SilentTrackOpener::discard(const std::shared_ptr<AudioPlayer>& player) {
    player->setDelegate(nullptr);
    player->stop();
}
