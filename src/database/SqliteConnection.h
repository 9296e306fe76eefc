#pragma once

#include "database/SqliteStatement.h"
#include "shared/Result.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// The one SQLite connection handle, with a small cache of prepared statements keyed by their text.
// Not thread-safe: its owner serialises every call (the database queue).
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens or creates the file for reading and writing and checks that it really is a database.
    Status open(const QString& path);
    bool isOpen() const { return db_ != nullptr; }
    // SQLite's result code; SQLITE_OK when nothing was open.
    int close();

    // Runs every statement of the text (no parameters).
    Status exec(const QString& sql);
    Result<SqliteStatement> prepare(const QString& sql);

    std::int64_t lastInsertRowId() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // True while a BEGIN or SAVEPOINT is open.
    bool inTransaction() const;
    QString errorMessage() const;
    // Copies the whole database into a new file at `path` with SQLite's online backup, which sees one
    // committed state even while the write-ahead log holds recent transactions.
    Status backupTo(const QString& path);
    // Called with the text of every statement as it starts running (an empty function stops it); for
    // tests and benchmarks that count statements. Kept until the connection closes.
    void setStatementTrace(std::function<void(const QString& sql)> trace);

private:
    friend class SqliteStatement;
    void giveBack(QString sql, sqlite3_stmt* statement);
    void clearCache();

    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> cache_;
    std::function<void(const QString&)> trace_;
};
