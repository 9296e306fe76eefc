#pragma once

#include "models/Playlist.h"
#include "models/Track.h"
#include "playlists/PlaylistUndoCommand.h"

#include <QList>

class PlaylistManager;

// "Delete Playlist": each undo re-creates the playlist under a new id; the next redo deletes that
// incarnation (the manager follows the ids from the first one).
class DeletePlaylistCommand : public PlaylistUndoCommand {
public:
    DeletePlaylistCommand(PlaylistManager& manager, Playlist playlist, QList<Track> tracks);

protected:
    void queueUndo(std::function<void()> failed) override;
    void queueRedo(std::function<void()> failed) override;

private:
    PlaylistManager& manager_;
    Playlist playlist_;
    QList<Track> tracks_;
};
