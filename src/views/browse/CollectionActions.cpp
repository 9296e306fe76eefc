/*
 * Plays or queues a whole list of tracks. Each action asks usable() first and returns false with
 * nothing changed if that fails; true means the calls were made, not that playback succeeded.
 */
#include "views/browse/CollectionActions.h"

#include "app/AppServices.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"

#include <QRandomGenerator>

#include <algorithm>

namespace CollectionActions {

namespace {

// The player is required for the queue-only actions too, since all four share this check.
bool usable(const AppServices& services, const QList<Track>& tracks) {
    return !tracks.isEmpty() && services.queue && services.player;
}

} // namespace

bool play(const AppServices& services, const QList<Track>& tracks) {
    if (!usable(services, tracks)) {
        return false;
    }
    // The queue is filled before playback starts, and index 0 names the same track as first().
    services.queue->setQueue(tracks, 0);
    services.player->playTrack(tracks.first());
    return true;
}

bool shuffle(const AppServices& services, const QList<Track>& tracks) {
    if (!usable(services, tracks)) {
        return false;
    }
    QList<Track> shuffled = tracks;
    // Shuffles a copy, so the caller's list keeps its order. Both the queue and the player then
    // use this copy, which keeps the track started equal to the queue's first.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::system());
    services.queue->setQueue(shuffled, 0);
    services.queue->setShuffleEnabled(true);
    services.player->playTrack(shuffled.first());
    return true;
}

bool addToQueue(const AppServices& services, const QList<Track>& tracks) {
    if (!usable(services, tracks)) {
        return false;
    }
    services.queue->addToQueue(tracks);
    return true;
}

bool playNext(const AppServices& services, const QList<Track>& tracks) {
    if (!usable(services, tracks)) {
        return false;
    }
    services.queue->playNext(tracks);
    return true;
}

} // namespace CollectionActions
