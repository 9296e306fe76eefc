#pragma once

#include "database/DatabaseValue.h"
#include "database/SqliteConnection.h"
#include "database/SqliteStatement.h"
#include "shared/Result.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// A further connection to the library file, opened read-only, for reads that must not wait for the
// database queue (the main thread's, an import's matching). With the write-ahead log it sees the last
// commit and never waits for a writer, so the window does not stall while an import's or a scan's
// transaction holds the queue. It cannot write, so the commit
// gate of the queue's connection has nothing to hold back here; a damaged page it meets is handed to
// `damageFound` (which must not wait for the queue) and the connection stays closed from then on.
// While the file is replaced or set aside the owner holds it closed: a read then answers nothing and
// the caller reads through the queue instead, in order with the replacement.
class ReadConnection {
public:
    ReadConnection(QString path, std::function<void(const QString& reason)> damageFound);
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;

    // The rows, or nothing when this connection could not give them (held closed or busy with another
    // read, not openable, a step that failed): the caller then asks the queue.
    std::optional<DatabaseRows> query(const QString& sql, const DatabaseParams& params);
    // Hands each row to `visit` until it returns false. Nothing when no row was visited and the caller
    // should ask the queue; a failure after some rows is passed on, as the queue's form does.
    std::optional<Status> forEachRow(const QString& sql, const DatabaseParams& params,
                                     const std::function<bool(const SqliteStatement&)>& visit);

    // Closes the connection and keeps it closed until release(): while the file is replaced, and once
    // it is found damaged. Waits for a read under way. Any thread.
    void hold();
    // Lets the next read open the file again.
    void release();
    // See SqliteConnection::setStatementTrace; kept across reopening. Any thread.
    void setStatementTrace(std::function<void(const QString& sql)> trace);

private:
    bool openLocked();
    void noteFailureLocked();

    const QString path_;
    const std::function<void(const QString&)> damageFound_;
    std::mutex lock_; // taken by the reading thread and by hold()/release(); nothing waits for the queue under it
    SqliteConnection connection_;
    bool held_ = false;
    std::function<void(const QString&)> trace_;
};
