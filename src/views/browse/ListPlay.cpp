#include "views/browse/ListPlay.h"

#include "app/AppServices.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"

#include <algorithm>

namespace ListPlay {

void playTrack(QueueManager& queue, PlayerManager& player, const Track& track, const QList<Track>& tracks) {
    const auto found = std::find_if(tracks.cbegin(), tracks.cend(),
                                    [&](const Track& entry) { return entry.id == track.id; });
    if (found == tracks.cend()) {
        return;
    }
    // The queue first: the player jumps to the track's entry in it instead of making a one-track queue.
    queue.setQueue(tracks, static_cast<int>(found - tracks.cbegin()));
    player.playTrack(track);
}

Handler handler(const AppServices& services) {
    QueueManager* queue = services.queue;
    PlayerManager* player = services.player;
    return [queue, player](const Track& track, const QList<Track>& tracks) {
        if (queue && player) {
            playTrack(*queue, *player, track, tracks);
        }
    };
}

} // namespace ListPlay
