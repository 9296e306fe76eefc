#pragma once

#include "database/SqliteStatement.h"
#include "shared/Result.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection handle, with a small cache of prepared statements keyed by their text.
// Not thread-safe: its owner serialises every call (the database queue, or ReadConnection's lock).
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens or creates the file for reading and writing and checks that it really is a database.
    Status open(const QString& path);
    // Opens an existing file for reading and writing; a missing file is not created.
    Status openExisting(const QString& path);
    // Opens an existing file for reading only: nothing done through this connection can change it.
    Status openReadOnly(const QString& path);
    bool isOpen() const { return db_ != nullptr; }
    // SQLite's result code; SQLITE_OK when nothing was open.
    int close();
    // Closes without folding the write-ahead log into the file: a damaged file and its log stay
    // exactly as they were.
    int closeLeavingFilesAsTheyAre();
    // Set when the last open failed because the file is damaged or no database at all.
    bool openFoundDamage() const { return openFoundDamage_; }
    // True when the latest failure on the connection says the file is damaged.
    bool lastErrorIsDamage() const;
    // "ok", or what SQLite's quick integrity check of the file at `path` found (its lines joined), on a
    // read-only connection of its own (any thread); an error when
    // the check could not read the file for another reason than damage.
    static Result<QString> quickCheckOfFile(const QString& path);
    // Asked before every commit of the open connection, on its thread; a false answer turns the commit
    // into a rollback, so nothing of it reaches the file. Kept until the connection closes.
    void setCommitGate(std::function<bool()> gate);
    // Bytes SQLite holds from the heap for every connection of the process (page caches, statements).
    static std::int64_t processMemoryInUse();

    // Runs every statement of the text (no parameters).
    Status exec(const QString& sql);
    Result<SqliteStatement> prepare(const QString& sql);

    // Differs from an earlier one whenever the main database's content may have changed in between: a
    // commit by any connection (this one included), a change by this one not yet committed, or another
    // opening. A rolled-back change counts as one.
    struct ContentStamp {
        std::uint64_t opening = 0;
        std::int64_t dataVersion = 0;
        std::int64_t totalChanges = 0;
        bool operator==(const ContentStamp&) const = default;
    };
    ContentStamp contentStamp() const;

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
    Status openWith(const QString& path, int flags);
    void giveBack(QString sql, sqlite3_stmt* statement);
    void clearCache();

    sqlite3* db_ = nullptr;
    bool openFoundDamage_ = false;
    std::uint64_t openings_ = 0;
    mutable std::uint64_t unversionedStamps_ = 0;
    QHash<QString, sqlite3_stmt*> cache_;
    std::function<void(const QString&)> trace_;
    std::function<bool()> commitGate_;
};
