/*
 * Small stateless operations on one track, each taking the manager it needs as an argument. Queue
 * and player operations are passed in by the caller, so one function serves several menu items.
 */
#include "views/browse/TrackActions.h"

#include "database/PlaylistDAO.h"
#include "models/PlayableTrackPath.h"
#include "platform/FileManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QVariant>

namespace TrackActions {

// The action is a pointer to a QueueManager member that takes a list, so the single track is
// wrapped in one.
void applyQueueAction(QueueManager& queue, const Track& track, QueueAction action) {
    (queue.*action)(QList<Track>{track});
}

void applyPlayerAction(PlayerManager& player, const Track& track, const PlayerAction& action) {
    // An empty std::function would throw when called; here it means no action.
    if (action) {
        action(player, track);
    }
}

QString favoriteItemTitle(const Track& track) {
    return track.isFavorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites");
}

void addToPlaylist(DatabaseManager& db, const Playlist& playlist, const Track& track) {
    (void)PlaylistDAO(db).addTrack(playlist.id, track.id);
    // Receivers must read playlistId back as a qint64, the type it is stored with.
    NotificationCenter::defaultCenter().post(Notifications::playlistContentChanged, {},
                                             {{QStringLiteral("playlistId"), QVariant::fromValue<qint64>(playlist.id)}});
}

void showInFileManager(const Track& track) {
    FileManager::showItems({PlayableTrackPath::of(track)});
}

} // namespace TrackActions
