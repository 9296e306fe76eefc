/*
 * Undoes a playlist deletion by re-creating the playlist from a stored copy, and redoes it by
 * deleting the row again, both through the manager, which always gets the id of the first
 * deletion.
 */
#include "playlists/DeletePlaylistCommand.h"

#include "playlists/PlaylistManager.h"

DeletePlaylistCommand::DeletePlaylistCommand(PlaylistManager& manager, Playlist playlist, QList<Track> tracks)
    : PlaylistUndoCommand(QStringLiteral("Delete Playlist")), manager_(manager), playlist_(std::move(playlist)),
      tracks_(std::move(tracks)) {}

void DeletePlaylistCommand::queueUndo(std::function<void()> failed) {
    manager_.recreatePlaylist(playlist_, tracks_, std::move(failed));
}

void DeletePlaylistCommand::queueRedo(std::function<void()> failed) {
    manager_.deleteRow(playlist_.id, std::move(failed));
}
