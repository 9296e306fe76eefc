/*
 * Answers reads on a read-only connection of its own and gives back nothing whenever it cannot,
 * which sends the caller to the queue. Both read forms try the lock without waiting, open the file
 * if it is closed and step through one statement; when a step fails they check whether damage was
 * the cause. hold() and a damage finding set the same held_ flag, which stops later reads from
 * opening the file until release() clears it.
 */
#include "database/ReadConnection.h"

#include <sqlite3.h>

namespace {
// Reads here are small or read once; what they touch again is in the file system's cache.
const QString kCacheSize = QStringLiteral("PRAGMA cache_size = -2048;");
} // namespace

ReadConnection::ReadConnection(QString path, std::function<void(const QString&)> damageFound)
    : path_(std::move(path)), damageFound_(std::move(damageFound)) {}

// Expects lock_ to be held. An ordinary open failure leaves held_ unset, so the next read tries
// again; damage sets it and is therefore reported once, not at each read.
bool ReadConnection::openLocked() {
    if (held_) {
        return false;
    }
    if (connection_.isOpen()) {
        return true;
    }
    if (Status opened = connection_.openReadOnly(path_); !opened) {
        if (connection_.openFoundDamage()) {
            held_ = true;
            damageFound_(opened.errorMessage());
        }
        return false;
    }
    (void)connection_.exec(kCacheSize);
    // The registration belongs to the SQLite handle and ended with the last one, so the kept trace
    // is put on every new handle.
    if (trace_) {
        connection_.setStatementTrace(trace_);
    }
    return true;
}

void ReadConnection::noteFailureLocked() {
    if (connection_.lastErrorIsDamage()) {
        // Copied before the close, because a closed connection only answers that it is not open.
        const QString reason = connection_.errorMessage();
        connection_.closeLeavingFilesAsTheyAre();
        held_ = true;
        damageFound_(reason);
    }
}

std::optional<DatabaseRows> ReadConnection::query(const QString& sql, const DatabaseParams& params) {
    // Busy means held, or a read of this thread asked again from inside its visit: the queue answers.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return std::nullopt;
    }
    if (!openLocked()) {
        return std::nullopt;
    }
    DatabaseRows rows;
    bool failed = false;
    {
        auto prepared = connection_.prepare(sql);
        if (!prepared || !prepared.value().bind(params)) {
            failed = true;
        } else {
            int rc = SQLITE_ROW;
            while ((rc = prepared.value().step()) == SQLITE_ROW) {
                rows.append(prepared.value().row());
            }
            failed = rc != SQLITE_DONE;
        }
    }
    if (failed) {
        noteFailureLocked(); // after the statement is given back: damage closes the connection
        return std::nullopt;
    }
    return rows;
}

std::optional<Status> ReadConnection::forEachRow(const QString& sql, const DatabaseParams& params,
                                                 const std::function<bool(const SqliteStatement&)>& visit) {
    // Busy means held, or a read of this thread asked again from inside its visit: the queue answers.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return std::nullopt;
    }
    if (!openLocked()) {
        return std::nullopt;
    }
    // Decides whether the queue may repeat the read. If the step after row 3 fails, asking the
    // queue would hand rows 1 to 3 to the visitor a second time, so the failure is returned
    // instead.
    bool visited = false;
    QString failure;
    {
        auto prepared = connection_.prepare(sql);
        if (!prepared || !prepared.value().bind(params)) {
            return std::nullopt;
        }
        SqliteStatement& statement = prepared.value();
        int rc = SQLITE_ROW;
        while ((rc = statement.step()) == SQLITE_ROW) {
            visited = true;
            if (!visit(statement)) {
                // A visitor that stops early has what it wanted, so this counts as success.
                return Status::success();
            }
        }
        if (rc == SQLITE_DONE) {
            return Status::success();
        }
        failure = connection_.errorMessage();
    }
    noteFailureLocked();
    if (!visited) {
        return std::nullopt;
    }
    return Status::failure(failure);
}

void ReadConnection::hold() {
    std::lock_guard guard(lock_);
    held_ = true;
    connection_.closeLeavingFilesAsTheyAre();
}

void ReadConnection::release() {
    std::lock_guard guard(lock_);
    held_ = false;
}

void ReadConnection::setStatementTrace(std::function<void(const QString& sql)> trace) {
    std::lock_guard guard(lock_);
    trace_ = std::move(trace);
    connection_.setStatementTrace(trace_);
}
