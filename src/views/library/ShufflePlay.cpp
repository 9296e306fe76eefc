/*
 * Both functions replace the queue before starting its first track, so queue position 0 and the
 * track handed to the player agree.
 */
#include "views/library/ShufflePlay.h"

#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"

#include <QRandomGenerator>

#include <algorithm>
#include <random>

namespace ShufflePlay {

void play(QueueManager& queue, PlayerManager& player, QList<Track> tracks) {
    if (tracks.isEmpty()) {
        return;
    }
    // Shuffles the by-value copy, so the caller's list keeps its order; queue and player both use
    // this copy.
    std::shuffle(tracks.begin(), tracks.end(), *QRandomGenerator::system());
    queue.setQueue(tracks, 0);
    queue.setShuffleEnabled(true);
    player.playTrack(tracks.first());
}

void playInOrder(QueueManager& queue, PlayerManager& player, const QList<Track>& tracks) {
    if (tracks.isEmpty()) {
        return;
    }
    queue.setQueue(tracks, 0);
    player.playTrack(tracks.first());
}

} // namespace ShufflePlay
