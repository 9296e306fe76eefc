/*
 * Creates the shared undo stack on first use and leaves it undestroyed at exit.
 */
#include "playlists/UndoRedoManager.h"

UndoRedoManager& UndoRedoManager::shared() {
    static UndoRedoManager* instance = new UndoRedoManager;
    return *instance;
}
