#pragma once

#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/RepeatMode.h"

#include <cstdint>
#include <functional>

// The transport commands that come from outside the main window (the remote API, scripts) and the
// rules the window's own buttons share with them: what play/pause toggles to, the repeat cycle, the
// volume clamp and which queue entries can be played. Each call hands the command to the player or
// the queue and returns at once; a command that cannot apply does nothing. No state of its own.
namespace PlayerCommands {

using Operation = void (PlayerManager::*)();

void perform(Operation operation, PlayerManager& player = PlayerManager::shared());
void play(PlayerManager& player = PlayerManager::shared());
void pause(PlayerManager& player = PlayerManager::shared());
void next(PlayerManager& player = PlayerManager::shared());
void previous(PlayerManager& player = PlayerManager::shared());
// Pauses when playing, otherwise plays; the state is read under the player's lock, which is free
// again before the command is given.
void togglePlayPause(PlayerManager& player = PlayerManager::shared());
// The player clamps the time to the track and ignores NaN.
void seek(double seconds, PlayerManager& player = PlayerManager::shared());
// 0...1: NaN and +infinity give 1, -infinity gives 0.
void setVolume(float level, PlayerManager& player = PlayerManager::shared());
void toggleShuffle(QueueManager& queue = QueueManager::shared());
// Off, all, one, off.
RepeatMode nextRepeatMode(RepeatMode mode);
void cycleRepeatMode(QueueManager& queue = QueueManager::shared());
// Plays the queue entry at `index` (from 0); an index outside the queue does nothing.
void playQueueIndex(std::int64_t index, PlayerManager& player = PlayerManager::shared(),
                    QueueManager& queue = QueueManager::shared());

// One command with its argument, to be put on the main queue.
std::function<void()> seekClosure(double seconds, PlayerManager& player = PlayerManager::shared());
std::function<void()> volumeClosure(float level, PlayerManager& player = PlayerManager::shared());
std::function<void()> skipClosure(std::int64_t index, PlayerManager& player = PlayerManager::shared(),
                                  QueueManager& queue = QueueManager::shared());

} // namespace PlayerCommands
