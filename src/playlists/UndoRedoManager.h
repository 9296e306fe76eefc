#pragma once

#include <QUndoStack>

// The one undo stack of playlist edits. Main thread only. Edit > Undo and Redo are the stack's
// createUndoAction/createRedoAction.
class UndoRedoManager {
public:
    static UndoRedoManager& shared();
    UndoRedoManager() = default;
    UndoRedoManager(const UndoRedoManager&) = delete;
    UndoRedoManager& operator=(const UndoRedoManager&) = delete;

    QUndoStack& undoStack() { return stack_; }

private:
    QUndoStack stack_;
};
