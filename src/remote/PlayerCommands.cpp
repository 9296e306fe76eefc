/*
 * Turns outside commands into calls on the player or the queue, applying the shared rules on the
 * way. The closure makers only bind an argument; the rules run when the closure does.
 */
#include "remote/PlayerCommands.h"

#include "playback/PlayerVolume.h"

namespace PlayerCommands {

void perform(Operation operation, PlayerManager& player) {
    (player.*operation)();
}

void play(PlayerManager& player) {
    perform(&PlayerManager::play, player);
}

void pause(PlayerManager& player) {
    perform(&PlayerManager::pause, player);
}

void next(PlayerManager& player) {
    perform(&PlayerManager::next, player);
}

void previous(PlayerManager& player) {
    perform(&PlayerManager::previous, player);
}

void togglePlayPause(PlayerManager& player) {
    // playbackState() holds the lock only while it copies the state.
    if (player.playbackState() == PlaybackState::playing) {
        // Every state other than playing, stopped included, leads to play.
        player.pause();
    } else {
        player.play();
    }
}

void seek(double seconds, PlayerManager& player) {
    player.seek(seconds);
}

void setVolume(float level, PlayerManager& player) {
    player.setVolume(PlayerVolume::clampRequested(level));
}

void toggleShuffle(QueueManager& queue) {
    queue.setShuffleEnabled(!queue.isShuffleEnabled());
}

RepeatMode nextRepeatMode(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::Off:
        return RepeatMode::All;
    case RepeatMode::All:
        return RepeatMode::One;
    case RepeatMode::One:
        // One falls out of the switch to the final return, which also covers a value outside the
        // enum. Without a default case, compilers can warn about a mode added later.
        break;
    }
    return RepeatMode::Off;
}

void cycleRepeatMode(QueueManager& queue) {
    queue.setRepeatMode(nextRepeatMode(queue.repeatMode()));
}

void playQueueIndex(std::int64_t index, PlayerManager& player, QueueManager& queue) {
    // Checked in 64 bits: 2^32 + 2 must not narrow to entry 2.
    if (index < 0 || index >= queue.queue().size()) {
        return;
    }
    player.playQueueIndex(static_cast<int>(index));
}

std::function<void()> seekClosure(double seconds, PlayerManager& player) {
    // The number is copied but the player is held by reference, so it must still exist when the
    // closure runs.
    return [seconds, &player] { seek(seconds, player); };
}

std::function<void()> volumeClosure(float level, PlayerManager& player) {
    return [level, &player] { setVolume(level, player); };
}

std::function<void()> skipClosure(std::int64_t index, PlayerManager& player, QueueManager& queue) {
    // The index is checked when the closure runs, against the queue of that moment.
    return [index, &player, &queue] { playQueueIndex(index, player, queue); };
}

} // namespace PlayerCommands
