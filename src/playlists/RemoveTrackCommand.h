#pragma once

#include "playlists/PlaylistUndoCommand.h"

#include <cstdint>

class PlaylistManager;

// "Remove Track": undo puts the track back at its old position, redo removes it again.
class RemoveTrackCommand : public PlaylistUndoCommand {
public:
    RemoveTrackCommand(PlaylistManager& manager, std::int64_t playlistId, std::int64_t trackId,
                       std::int64_t position);

protected:
    void queueUndo(std::function<void()> failed) override;
    void queueRedo(std::function<void()> failed) override;

private:
    PlaylistManager& manager_;
    std::int64_t playlistId_;
    std::int64_t trackId_;
    std::int64_t position_;
};
