#pragma once

#include "models/Track.h"

#include <QList>

class PlayerManager;
class QueueManager;

// The pages' shuffle buttons: the tracks in a fresh random order become the queue from its first
// entry, the queue's shuffle mode goes on and the first shuffled track starts. Nothing for no tracks.
namespace ShufflePlay {
void play(QueueManager& queue, PlayerManager& player, QList<Track> tracks);
// The plain "play all": the tracks in order from the first; the shuffle mode is left as it is.
void playInOrder(QueueManager& queue, PlayerManager& player, const QList<Track>& tracks);
} // namespace ShufflePlay
