#include "views/browse/TrackActions.h"

#include "models/PlayableTrackPath.h"
#include "platform/FileManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playlists/views/PlaylistMenuHelper.h"

namespace TrackActions {

void applyQueueAction(QueueManager& queue, const Track& track, QueueAction action) {
    (queue.*action)(QList<Track>{track});
}

void applyPlayerAction(PlayerManager& player, const Track& track, const PlayerAction& action) {
    if (action) {
        action(player, track);
    }
}

QString favoriteItemTitle(const Track& track) {
    return track.isFavorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites");
}

PlayerAction favoriteItemAction(const Track& track) {
    const bool favorite = !track.isFavorite;
    return [favorite](PlayerManager& player, const Track& target) { player.setFavorite(target, favorite); };
}

void addToPlaylist(DatabaseManager& db, const Playlist& playlist, const Track& track) {
    PlaylistMenuHelper::addToPlaylist(db, playlist.id, {track.id});
}

void showInFileManager(const Track& track) {
    FileManager::showItems({PlayableTrackPath::of(track)});
}

} // namespace TrackActions
