#pragma once

#include "scripting/ConsoleEntry.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <variant>
#include <vector>

// The script console: the last 500 lines that scripts printed or raised, oldest first, in memory
// only. log and clear may be called from any thread; the list changes only on the main thread.
// Everything logged within one turn of the main loop is applied in one change, so a script that logs
// in a tight loop posts one block per turn instead of one per line.
class ScriptConsoleManager : public QObject {
    Q_OBJECT

public:
    static constexpr int maxEntries = 500;

    static ScriptConsoleManager& shared();
    // Lives on the main thread.
    explicit ScriptConsoleManager(QObject* parent = nullptr);

    // The entry (its id and time) is made here, on the calling thread; it reaches the list later.
    void log(const QString& message, const QString& scriptName, ConsoleLevel level);
    // Empties the list on a later turn of the main queue, at its place among the lines logged.
    void clear();

    // Main thread.
    const QList<ConsoleEntry>& entries() const { return entries_; }

signals:
    // Main thread, once per applied batch.
    void entriesChanged();

private:
    struct ClearMark {};
    using Change = std::variant<ConsoleEntry, ClearMark>;

    void enqueue(Change change);
    void applyPending();

    QList<ConsoleEntry> entries_;
    QMutex pendingLock_;
    std::vector<Change> pending_;
    bool flushPosted_ = false;
};
