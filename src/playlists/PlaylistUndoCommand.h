#pragma once

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>

// An undo entry whose writes are queued on the playlist queue: undo() and redo() return at once, and a
// write that fails later marks the entry obsolete, so the stack drops it the next time it is reached
// instead of pointing at an edit that did not happen. Pushed after the edit was written, so its first
// redo does nothing.
class PlaylistUndoCommand : public QUndoCommand {
public:
    explicit PlaylistUndoCommand(const QString& text);
    ~PlaylistUndoCommand() override;

    void undo() final;
    void redo() final;

protected:
    // Each queues its write and hands `failed` to the manager.
    virtual void queueUndo(std::function<void()> failed) = 0;
    virtual void queueRedo(std::function<void()> failed) = 0;

private:
    std::function<void()> dropWhenFailed();

    // Cleared when the stack deletes the entry, before a failure from the queue can reach it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool applied_ = true;
};
