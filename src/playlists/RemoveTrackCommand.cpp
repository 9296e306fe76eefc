/*
 * Forwards undo and redo of a removal to the manager, passing on the failure callback.
 */
#include "playlists/RemoveTrackCommand.h"

#include "playlists/PlaylistManager.h"

// The manager is held by reference, so it must outlive the undo stack's entry.
RemoveTrackCommand::RemoveTrackCommand(PlaylistManager& manager, std::int64_t playlistId,
                                       std::int64_t trackId, std::int64_t position)
    : PlaylistUndoCommand(QStringLiteral("Remove Track")), manager_(manager), playlistId_(playlistId),
      trackId_(trackId), position_(position) {}

void RemoveTrackCommand::queueUndo(std::function<void()> failed) {
    manager_.restoreEntry(playlistId_, trackId_, position_, std::move(failed));
}

void RemoveTrackCommand::queueRedo(std::function<void()> failed) {
    manager_.removeEntry(playlistId_, trackId_, std::move(failed));
}
