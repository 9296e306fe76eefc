#pragma once

#include "models/Playlist.h"
#include "models/Track.h"

#include <QList>
#include <QUndoCommand>

class PlaylistManager;

// "Delete Playlist": pushed after the deletion was written, so its first redo does nothing. Each undo
// re-creates the playlist under a new id; the next redo deletes that incarnation.
class DeletePlaylistCommand : public QUndoCommand {
public:
    DeletePlaylistCommand(PlaylistManager& manager, Playlist playlist, QList<Track> tracks);
    void undo() override;
    void redo() override;

private:
    PlaylistManager& manager_;
    Playlist playlist_;
    QList<Track> tracks_;
    bool applied_ = true;
};
