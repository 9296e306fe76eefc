#include "playlists/DeletePlaylistCommand.h"

#include "playlists/PlaylistManager.h"

DeletePlaylistCommand::DeletePlaylistCommand(PlaylistManager& manager, Playlist playlist, QList<Track> tracks)
    : QUndoCommand(QStringLiteral("Delete Playlist")), manager_(manager), playlist_(std::move(playlist)),
      tracks_(std::move(tracks)) {}

void DeletePlaylistCommand::undo() {
    const std::int64_t newId = manager_.recreatePlaylist(playlist_, tracks_);
    if (newId <= 0) {
        setObsolete(true);
        return;
    }
    playlist_.id = newId;
}

void DeletePlaylistCommand::redo() {
    if (applied_) {
        applied_ = false;
        return;
    }
    if (!manager_.deleteRow(playlist_.id)) {
        setObsolete(true);
    }
}
