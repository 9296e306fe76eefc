#pragma once

class PlayerManager;
class QAbstractButton;
class QueueManager;

// The transport commands the mini player and the immersive window share. Each reads the engine's
// own state (under its lock, inside the getter) and hands the command over; nothing waits.
namespace PlaybackCommands {

void togglePlayPause(PlayerManager& player);
void toggleShuffle(QueueManager& queue);
void cycleRepeatMode(QueueManager& queue);
// Previous, play/pause and next of a transport row; without a player the buttons do nothing.
void connectTransport(PlayerManager* player, QAbstractButton* previous, QAbstractButton* playPause,
                      QAbstractButton* next);

// Seek targets of the arrow keys, from finite values only: an unknown position counts as 0, and
// an unknown or zero duration caps the forward step at 0.
double backwardTarget(double currentTime, double step = 10);
double forwardTarget(double currentTime, double duration, double step = 10);
// Fraction `f` of the track, clamped to 0…1; 0 without a known duration.
double positionAt(double fraction, double duration);

} // namespace PlaybackCommands
