/*
 * Queues the writes of undo and redo, and lets a late failure retire the entry.
 */
#include "playlists/PlaylistUndoCommand.h"

PlaylistUndoCommand::PlaylistUndoCommand(const QString& text) : QUndoCommand(text) {}

PlaylistUndoCommand::~PlaylistUndoCommand() {
    *alive_ = false;
}

void PlaylistUndoCommand::undo() {
    if (!isObsolete()) {
        queueUndo(dropWhenFailed());
    }
}

void PlaylistUndoCommand::redo() {
    // QUndoStack::push calls redo() itself; that call uses up the flag, so later ones queue a
    // write.
    if (applied_) {
        applied_ = false;
        return;
    }
    if (!isObsolete()) {
        queueRedo(dropWhenFailed());
    }
}

std::function<void()> PlaylistUndoCommand::dropWhenFailed() {
    return [this, alive = alive_] {
        if (*alive) {
            setObsolete(true);
        }
    };
}
