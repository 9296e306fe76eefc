/*
 * Collects console lines from any thread and applies them to the visible list on the main thread.
 * log and clear both queue a change in pending_, and the first change after a flush posts
 * applyPending, which takes the whole batch. pendingLock_ guards pending_ and flushPosted_ but not
 * entries_, which has no lock because one thread owns it.
 */
#include "scripting/ScriptConsoleManager.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

ScriptConsoleManager& ScriptConsoleManager::shared() {
    // Static initialisation runs once even when two threads log first at the same moment. The
    // instance is never deleted, so late log calls still find it.
    static ScriptConsoleManager* instance = [] {
        auto* manager = new ScriptConsoleManager;
        // Made on whichever thread logs first; the list belongs to the main thread.
        if (auto* app = QCoreApplication::instance()) manager->moveToThread(app->thread());
        return manager;
    }();
    return *instance;
}

ScriptConsoleManager::ScriptConsoleManager(QObject* parent) : QObject(parent) {}

void ScriptConsoleManager::log(const QString& message, const QString& scriptName, ConsoleLevel level) {
    ConsoleEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = QDateTime::currentDateTime();
    entry.level = level;
    entry.scriptName = scriptName;
    entry.message = message;
    enqueue(std::move(entry));
}

void ScriptConsoleManager::clear() {
    enqueue(ClearMark{});
}

void ScriptConsoleManager::enqueue(Change change) {
    QMutexLocker locker(&pendingLock_);
    pending_.push_back(std::move(change));
    // A flush already posted will take this change too, because the push and this test share one
    // lock.
    if (flushPosted_) return;
    flushPosted_ = true;
    // Queued on this object: a manager destroyed meanwhile receives nothing.
    QMetaObject::invokeMethod(this, [this] { applyPending(); }, Qt::QueuedConnection);
}

void ScriptConsoleManager::applyPending() {
    std::vector<Change> changes;
    {
        QMutexLocker locker(&pendingLock_);
        // Swapping keeps the lock short: loggers do not wait while the list is edited. Clearing
        // the flag under the same lock makes the next change post a new flush.
        changes.swap(pending_);
        flushPosted_ = false;
    }
    for (auto& change : changes) {
        if (std::holds_alternative<ClearMark>(change)) {
            // Order within the batch counts: line A, clear, line B leaves just B.
            entries_.clear();
        } else {
            entries_.append(std::move(std::get<ConsoleEntry>(change)));
        }
    }
    // Trimmed once per batch: 498 entries and 5 new lines make 503, so the 3 oldest go.
    if (entries_.size() > maxEntries) entries_.remove(0, entries_.size() - maxEntries);
    emit entriesChanged();
}
