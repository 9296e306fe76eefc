#pragma once

#include <QUndoCommand>

#include <cstdint>

class PlaylistManager;

// "Remove Track": pushed after the removal was written, so its first redo does nothing.
class RemoveTrackCommand : public QUndoCommand {
public:
    RemoveTrackCommand(PlaylistManager& manager, std::int64_t playlistId, std::int64_t trackId,
                       std::int64_t position);
    void undo() override;
    void redo() override;

private:
    PlaylistManager& manager_;
    std::int64_t playlistId_;
    std::int64_t trackId_;
    std::int64_t position_;
    bool applied_ = true;
};
