/*
 * Wraps one SQLite handle with its statement cache, commit gate and statement trace, and also
 * makes backups and checks files for damage. The three open forms meet in openWith, which sets db_
 * only once the file has proved readable; the methods that need the handle test db_ first. prepare
 * takes a statement out of the cache or compiles it, and giveBack resets it and puts it back. The
 * handle is opened without SQLite's own mutex, so the owner must keep two threads from using it at
 * the same time.
 */
#include "database/SqliteConnection.h"

#include "database/IntegerListAggregate.h"
#include "shared/FilePathCodec.h"

#include <QStringList>

#include <sqlite3.h>

namespace {
// Statements built from id lists vary in text; beyond this many the cache stops growing.
constexpr qsizetype kMaxCachedStatements = 200;
} // namespace

SqliteConnection::~SqliteConnection() {
    close();
}

Status SqliteConnection::open(const QString& path) {
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Status SqliteConnection::openExisting(const QString& path) {
    return openWith(path, SQLITE_OPEN_READWRITE);
}

Status SqliteConnection::openReadOnly(const QString& path) {
    return openWith(path, SQLITE_OPEN_READONLY);
}

// Closes what was open first, so after a failure the connection is closed and does not fall back
// to the earlier file.
Status SqliteConnection::openWith(const QString& path, int flags) {
    close();
    openFoundDamage_ = false;
    // Failed attempts count too. A content stamp taken before a reopening thus never equals one
    // taken after it, even if the new handle's counters happen to match.
    ++openings_;
    const bool writable = (flags & SQLITE_OPEN_READWRITE) != 0;
    const QByteArray file = FilePathCodec::encode(path);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite can hand out a handle even when opening fails, and it has to be closed; closing
        // null does nothing.
        sqlite3_close(handle);
        return Status::failure(message);
    }
    // Opening is lazy: reading the schema is what finds a file that is no database.
    char* error = nullptr;
    if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &error) != SQLITE_OK) {
        // The low byte is the primary code; the higher bits only refine it. SQLITE_CORRUPT_VTAB,
        // 267, gives 267 & 0xff = 11, which is SQLITE_CORRUPT.
        const int code = sqlite3_errcode(handle) & 0xff;
        openFoundDamage_ = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(handle));
        sqlite3_free(error);
        sqlite3_close(handle);
        return Status::failure(message);
    }
    // Asked to write to a protected file, SQLite may open it for reading only and still report
    // success. Without this test the first write would be what fails.
    if (writable && sqlite3_db_readonly(handle, "main") == 1) {
        sqlite3_close(handle);
        return Status::failure(QStringLiteral("the file is read-only"));
    }
    if (!IntegerListAggregate::install(handle)) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return Status::failure(message);
    }
    db_ = handle;
    return {};
}

// The data version moves when the file's content changes, by other connections too, and
// totalChanges counts the rows this connection has changed. On a closed connection only the
// opening number is filled in.
SqliteConnection::ContentStamp SqliteConnection::contentStamp() const {
    ContentStamp stamp;
    stamp.opening = openings_;
    if (!db_) {
        return stamp;
    }
    unsigned int version = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) {
        // No version to compare: every stamp differs from the last.
        stamp.dataVersion = -static_cast<std::int64_t>(++unversionedStamps_);
    } else {
        stamp.dataVersion = version;
    }
    stamp.totalChanges = sqlite3_total_changes64(db_);
    return stamp;
}

int SqliteConnection::close() {
    if (!db_) {
        return SQLITE_OK;
    }
    // sqlite3_close refuses with SQLITE_BUSY while prepared statements exist, so the cached ones
    // have to go first.
    clearCache();
    // The gate ends with the handle and must be set again after the next opening. trace_ keeps its
    // function, but that too reaches a new handle only through another setStatementTrace.
    commitGate_ = {};
    const int rc = sqlite3_close(db_);
    db_ = nullptr;
    return rc;
}

int SqliteConnection::closeLeavingFilesAsTheyAre() {
    if (db_) {
        // Closing the last connection normally writes the write-ahead log into the database and
        // deletes the log. With this setting both files stay as they were found.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return close();
}

// Speaks of the most recent call on the handle, so ask before making another one that could
// replace the error code.
bool SqliteConnection::lastErrorIsDamage() const {
    if (!db_) {
        return false;
    }
    const int code = sqlite3_errcode(db_) & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

namespace {

// Gives the single line "ok" for a sound database, otherwise the problems found, one to a line.
QString quickCheckOf(sqlite3* db) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        sqlite3_finalize(check);
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    QStringList lines;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    }
    if (rc != SQLITE_DONE) {
        // Added to the lines already read, so a check that broke off cannot pass for a plain "ok".
        lines << QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(check);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Works on a handle of its own and leaves db_ and its cache alone. Problems found in the file come
// back as a value; an Error means the check could not be made.
Result<QString> SqliteConnection::quickCheckOfFile(const QString& path) {
    sqlite3* handle = nullptr;
    const QByteArray file = FilePathCodec::encode(path);
    const int rc = sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        return Error{message};
    }
    // The write-ahead log's index is locked for moments by the writing connection.
    sqlite3_busy_timeout(handle, 2000);
    const QString verdict = quickCheckOf(handle);
    // Read before the close, which ends the handle. After OK, DONE or ROW the text is what the
    // check found; SQLITE_BUSY, say, when the two seconds were not enough, makes it an Error.
    const int code = sqlite3_errcode(handle) & 0xff;
    sqlite3_close(handle);
    // Only a damaged file is a verdict; a check that could not read the file says nothing about it.
    if (verdict != QStringLiteral("ok") && code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW &&
        code != SQLITE_CORRUPT && code != SQLITE_NOTADB) {
        return Error{verdict};
    }
    return verdict;
}

void SqliteConnection::setCommitGate(std::function<bool()> gate) {
    commitGate_ = std::move(gate);
    if (!db_) {
        return;
    }
    // A gate that returns false makes the hook return 1, and SQLite then turns the commit into a
    // rollback. The hook keeps this object's address, so the object must not move while the handle
    // is open.
    if (commitGate_) {
        sqlite3_commit_hook(
            db_, [](void* self) { return static_cast<SqliteConnection*>(self)->commitGate_() ? 0 : 1; }, this);
    } else {
        sqlite3_commit_hook(db_, nullptr, nullptr);
    }
}

// Runs all statements in the text in turn and stops at the first that fails; those before it keep
// their effect unless a transaction is rolled back. Result rows are dropped.
Status SqliteConnection::exec(const QString& sql) {
    if (!db_) {
        return Status::failure(QStringLiteral("the library database is not open"));
    }
    const QByteArray text = sql.toUtf8();
    char* error = nullptr;
    if (sqlite3_exec(db_, text.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        return Status::failure(message);
    }
    return {};
}

Result<SqliteStatement> SqliteConnection::prepare(const QString& sql) {
    if (!db_) {
        return Result<SqliteStatement>::failure(QStringLiteral("the library database is not open"));
    }
    // take() removes the entry, so a statement has one user at a time. If the same SQL is asked
    // for again while the first is in use, a second statement is compiled.
    if (sqlite3_stmt* cached = cache_.take(sql)) {
        return SqliteStatement(this, sql, cached);
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &statement, nullptr);
    // Text holding only blanks or a comment compiles without an error but yields no statement.
    if (rc != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return Result<SqliteStatement>::failure(rc == SQLITE_OK ? QStringLiteral("empty statement")
                                                                : errorMessage());
    }
    return SqliteStatement(this, sql, statement);
}

void SqliteConnection::giveBack(QString sql, sqlite3_stmt* statement) {
    // The reset ends a read that stopped early, which would otherwise keep its read transaction
    // open. Clearing the bindings lets go of the old values, so the next user starts with NULL in
    // every place.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (db_ && cache_.size() < kMaxCachedStatements && !cache_.contains(sql)) {
        cache_.insert(std::move(sql), statement);
    } else {
        // Reached when the cache is full, the connection is closed, or a second statement with the
        // same SQL has already come back.
        sqlite3_finalize(statement);
    }
}

void SqliteConnection::clearCache() {
    for (sqlite3_stmt* statement : std::as_const(cache_)) {
        sqlite3_finalize(statement);
    }
    cache_.clear();
}

std::int64_t SqliteConnection::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

std::int64_t SqliteConnection::changes() const {
    return db_ ? sqlite3_changes64(db_) : 0;
}

bool SqliteConnection::inTransaction() const {
    // SQLite switches autocommit off from BEGIN until the commit or rollback. Asking the handle
    // also notices a rollback that SQLite made by itself after an error, which a flag kept here
    // would miss.
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

QString SqliteConnection::errorMessage() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("the library database is not open");
}

Status SqliteConnection::backupTo(const QString& path) {
    if (!db_) {
        return Status::failure(QStringLiteral("the library database is not open"));
    }
    sqlite3* target = nullptr;
    const QByteArray file = FilePathCodec::encode(path);
    if (sqlite3_open_v2(file.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const QString message =
            target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("out of memory");
        sqlite3_close(target);
        return Status::failure(message);
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
    if (!backup) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(target));
        sqlite3_close(target);
        return Status::failure(message);
    }
    // One step copies every page while the source is read-locked, so the copy is one committed state.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Needed whatever the step returned, as it frees the backup object and its locks. Errors of
    // the copy are left on the target handle, which is why the message is read there and before it
    // is closed.
    const int finished = sqlite3_backup_finish(backup);
    Status result;
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        result = Status::failure(QString::fromUtf8(sqlite3_errmsg(target)));
    } else if (sqlite3_exec(target, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The copy takes the source's WAL mode; a single self-contained file is what gets moved around.
        result = Status::failure(QString::fromUtf8(sqlite3_errmsg(target)));
    }
    sqlite3_close(target);
    return result;
}

void SqliteConnection::setStatementTrace(std::function<void(const QString& sql)> trace) {
    trace_ = std::move(trace);
    if (!db_) {
        return;
    }
    if (!trace_) {
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        return;
    }
    // The callback gets the SQL with its placeholders, not the bound values. It finds the function
    // through this object, so replacing trace_ takes effect at the next statement.
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* text) -> int {
            const auto* self = static_cast<SqliteConnection*>(context);
            if (self->trace_) {
                self->trace_(QString::fromUtf8(static_cast<const char*>(text)));
            }
            return 0;
        },
        this);
}

// Counts SQLite's memory for the whole process, all connections together, not just this one.
std::int64_t SqliteConnection::processMemoryInUse() {
    return sqlite3_memory_used();
}
