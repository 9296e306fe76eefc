#include "playlists/RemoveTrackCommand.h"

#include "playlists/PlaylistManager.h"

RemoveTrackCommand::RemoveTrackCommand(PlaylistManager& manager, std::int64_t playlistId,
                                       std::int64_t trackId, std::int64_t position)
    : QUndoCommand(QStringLiteral("Remove Track")), manager_(manager), playlistId_(playlistId),
      trackId_(trackId), position_(position) {}

void RemoveTrackCommand::undo() {
    // A write that failed leaves the stack pointing at an edit that did not happen: drop the entry.
    if (!manager_.restoreEntry(manager_.currentPlaylistId(playlistId_), trackId_, position_)) {
        setObsolete(true);
    }
}

void RemoveTrackCommand::redo() {
    if (applied_) {
        applied_ = false;
        return;
    }
    if (!manager_.removeEntry(manager_.currentPlaylistId(playlistId_), trackId_)) {
        setObsolete(true);
    }
}
