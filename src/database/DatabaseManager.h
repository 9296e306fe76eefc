#pragma once

#include "database/DatabaseValue.h"
#include "database/SqliteConnection.h"
#include "shared/DispatchQueue.h"
#include "shared/Result.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace DatabaseSchema {
struct IndexReplacement;
}

class BackgroundLogFold;
class LibraryIntegrityCheck;
class ReadConnection;
class TrackTitleOrder;

// Owns the library's SQLite connection and the serial queue "com.velmora.database" that is the only
// lock around it. Every write runs on that queue: the waiting forms (execute, insert) dispatch
// synchronously onto it and must not be called from it; code already on the queue (transaction blocks,
// migration steps) uses the *OnQueue forms. The reading forms (query, forEachRow) run on the queue when
// called there and wait for it from other threads, except the main thread's, which read on a second,
// read-only connection (ReadConnection) whenever that gives the same rows, and see the last commit
// without waiting for a write.
// Statement failures read as no effect, no rows or id 0; the Status results carry the reason for
// callers that care.
class DatabaseManager {
public:
    // Handed to a transaction block: runs statements on the connection without dispatching.
    class TransactionContext {
    public:
        explicit TransactionContext(DatabaseManager& owner) : manager(owner) {}
        Status execute(const QString& sql, const DatabaseParams& params = {}) const {
            return manager.executeOnQueue(sql, params);
        }
        DatabaseRows query(const QString& sql, const DatabaseParams& params = {}) const {
            return manager.queryOnQueue(sql, params);
        }
        DatabaseManager& manager;
    };
    using TransactionBlock = std::function<Status(TransactionContext&)>;

    // The library file Velmora.sqlite in the application-support folder, opened on first use.
    static DatabaseManager& shared();

    // Opens (or creates) the file, brings its schema up to date and wires the full-text index.
    explicit DatabaseManager(const QString& filePath);
    ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    const QString& filePath() const { return filePath_; }
    // A message naming the file when it could not be opened or created; the library is then unusable.
    std::optional<QString> openError() const { return openError_; }
    // Set when a schema upgrade step failed and was rolled back; the file stays at the previous version.
    std::optional<QString> migrationError() const { return migrationError_; }

    // Set when the library file is damaged (its quick check failed, or a statement met a damaged page): from
    // then on nothing is written, and the file and its log stay as they were until restored or replaced.
    std::optional<QString> damage() const;
    // Called once, on the database queue, when the check or a statement finds the file damaged after it
    // opened.
    void setDamageHandler(std::function<void(const QString& reason)> handler);
    // Moves the damaged file with its -wal and -shm to "<file>.damaged-<time>" (never over an existing
    // file) and opens the backup at `backupPath` in its place. Any thread but the queue's own.
    Result<QString> restoreDamagedLibrary(const QString& backupPath);
    // Moves the damaged file aside likewise and starts an empty library in its place, keeping the
    // library folders that can still be read from the damaged file, and `knownFolders`.
    Result<QString> startFreshLibrary(const QStringList& knownFolders = {});
    // The library folders stored in a library file, as far as they can be read; opened read-only.
    static QStringList libraryFoldersIn(const QString& file);
    // The quick check of the file does not run at open, where it would hold up the first window: it
    // starts here, on a thread of its own, or at the first commit, which waits for it. Any thread.
    void checkIntegrityInBackground();
    // Runs the check unless it has run and waits until any damage it found is noted. Not on the queue.
    Status waitForIntegrityCheck();
    // How long the quick check took, in milliseconds; 0 until it has run.
    double integrityCheckMilliseconds() const;

    DispatchQueue& dbQueue() { return *queue_; }

    Status execute(const QString& sql, const DatabaseParams& params = {});
    // A read of committed rows from any thread (see above).
    DatabaseRows query(const QString& sql, const DatabaseParams& params = {});
    // forEachRowOnQueue from any thread, routed as query() is.
    Status forEachRow(const QString& sql, const DatabaseParams& params,
                      const std::function<bool(const SqliteStatement&)>& visit);
    // For long work of another thread that reads in many steps (an import's matching): the rows of the
    // last commit, read on a read-only connection of their own so the queue stays free for the window;
    // on the queue when that connection cannot answer. Not on the main thread, which has its own.
    Status forEachCommittedRow(const QString& sql, const DatabaseParams& params,
                               const std::function<bool(const SqliteStatement&)>& visit);
    // The new row's id; 0 when the statement failed or inserted nothing (INSERT OR IGNORE, ON CONFLICT).
    std::int64_t insert(const QString& sql, const DatabaseParams& params = {});

    Status executeOnQueue(const QString& sql, const DatabaseParams& params = {});
    // As executeOnQueue, with the parameters bound by `bind` straight on the prepared statement (false
    // when a value was refused).
    Status executeBoundOnQueue(const QString& sql, const std::function<bool(SqliteStatement&)>& bind);
    DatabaseRows queryOnQueue(const QString& sql, const DatabaseParams& params = {});
    std::int64_t insertOnQueue(const QString& sql, const DatabaseParams& params = {});
    // As queryOnQueue, but a failure part-way is an error rather than the rows read so far.
    Result<DatabaseRows> tryQueryOnQueue(const QString& sql, const DatabaseParams& params = {});
    // Steps the statement on the queue and hands each row's first column, as an integer, to `visit`
    // until it returns false: for long id lists that are read in order and may stop early.
    Status forEachIntegerOnQueue(const QString& sql, const DatabaseParams& params,
                                 const std::function<bool(std::int64_t)>& visit);
    // The integers a statement of one row gathers with integer_list(...) (see IntegerListAggregate),
    // for id sets too large to step through row by row; empty when it gathered none.
    Result<std::vector<std::int64_t>> integerListOnQueue(const QString& sql, const DatabaseParams& params);
    // The same for whole rows: `visit` reads the current row from the statement itself, for readers
    // that build their values without a DatabaseRow. An error part-way keeps what was visited.
    Status forEachRowOnQueue(const QString& sql, const DatabaseParams& params,
                             const std::function<bool(const SqliteStatement&)>& visit);
    // Every statement of the text, no parameters, on the queue.
    Status executeRaw(const QString& sql);

    // Runs the block as one unit, on the queue. When no transaction is open it is BEGIN ... COMMIT;
    // inside an open one (a scan's batch) it is a savepoint, so a failing block undoes only its own
    // statements and never the surrounding work. A failing block's error is passed on.
    Status transaction(const TransactionBlock& block);
    // transaction() from any thread other than the queue's.
    Status performTransaction(const TransactionBlock& block);

    // For bulk work that spans several queue blocks; each call is made from a block on the queue.
    int beginTransaction();
    int commitTransaction();
    int rollbackTransaction();
    // Closes the connection (on the queue); later statements fail and read as empty.
    int closeDatabase();
    // Folds the write-ahead log into the file on a thread and connection of its own (see
    // BackgroundLogFold), never while the file is replaced, set aside or closed. Any thread.
    void foldLogInBackground();
    // A consistent copy of the library in a new file (any thread but the queue's own).
    Status backupTo(const QString& path);
    // Puts the database file at `replacement` in place of the library file, in one block on the queue:
    // close, rename over the live file, reopen with the usual schema steps. When the rename or the
    // reopening fails, the previous file (or `fallback`, a copy of it) is opened again, so the library is
    // never left closed; the error is passed on.
    Status replaceDatabaseFile(const QString& replacement, const QString& fallback);
    // Whether a file is a readable SQLite database holding a tracks table.
    static Status validateLibraryFile(const QString& path);
    // For tests: runs on the queue before each migration step, inside its transaction; a failure
    // fails the step as a failing statement would.
    void setMigrationHook(std::function<Status(int number)> hook);

    // Runs fn on the queue and returns its result: directly when already there, else by waiting.
    template <class F> auto perform(F&& fn) -> std::invoke_result_t<F> {
        if (queue_->isCurrent()) {
            return fn();
        }
        return queue_->syncResult(std::forward<F>(fn));
    }

    std::int64_t currentSchemaVersion();
    // See SqliteConnection::contentStamp; on the queue.
    SqliteConnection::ContentStamp contentStampOnQueue() const { return connection_.contentStamp(); }
    // The search's kept order of the tracks by sort title; on the queue.
    TrackTitleOrder& trackTitleOrderOnQueue() { return *titleOrder_; }
    // Every statement's text as it starts, on the thread that runs it: the queue's, and that of a
    // forEachCommittedRow; see SqliteConnection. The main thread's read connection is not traced.
    void setStatementTrace(std::function<void(const QString& sql)> trace);

private:
    void start();
    Result<SqliteStatement> prepareBound(const QString& sql, const DatabaseParams& params);
    Status openDatabase();
    Status reopenOnQueue();
    // The first statement that failed; every failure is logged.
    Status createTables();
    void runMigrations();
    void ensureSchemaVersionTable();
    Status applyMigration(int number);
    Status migrationBody(int number);
    Status addMissingTrackColumns();
    Status createFullTextSearch();
    Status recreateFullTextSearch();
    Status addSearchIndexes();
    Status replaceIndexes(const DatabaseSchema::IndexReplacement& replacement);
    // Each statement in turn, stopping at the first that fails.
    Status executeEachOnQueue(const QStringList& statements);
    Status addMissingIndexes();
    void ensureFullTextIndex();
    bool tableExists(const QString& name);
    void noteDamage(const QString& reason, bool atOpen);
    void noteCheckedDamage(const QString& verdict);
    void gateCommits(bool untilChecked);
    void noteFailure();
    Result<QString> setDamagedFileAside();
    Result<QString> reopenAfterDamage(QString aside);
    Status openAndPrepareOnQueue(bool checkFirst);
    Status runOnQueue(const QString& sql, const DatabaseParams& params);
    Status runBoundOnQueue(const QString& sql, const std::function<Status(SqliteStatement&)>& bind);
    Result<DatabaseRows> readRowsOnQueue(const QString& sql, const DatabaseParams& params);

    bool readsOnReadConnection() const;
    // Both read connections: closed while the file is replaced or set aside, and once it is damaged.
    void holdReaders();
    void releaseReaders();
    void noteDamageFoundByReader(const QString& reason);

    QString filePath_;
    std::unique_ptr<DispatchQueue> queue_;
    SqliteConnection connection_;
    std::unique_ptr<ReadConnection> reader_;           // the main thread's
    std::unique_ptr<ReadConnection> backgroundReader_; // forEachCommittedRow's
    std::unique_ptr<BackgroundLogFold> logFold_;       // held with the readers
    // Set while a transaction handed over by another thread runs on the queue.
    std::atomic<bool> readersMayPass_{false};
    // Set from beginTransaction to its commit or rollback: the queue's connection holds work that
    // spans blocks, which the main thread's reads see only there.
    std::atomic<bool> openAcrossBlocks_{false};
    // Set by the read connection when it meets damage, before the queue notes it; refuses commits.
    std::atomic<bool> readerFoundDamage_{false};
    std::optional<QString> openError_;
    std::optional<QString> migrationError_;
    int savepointDepth_ = 0;
    mutable std::mutex damageLock_; // guards damage_ and damageHandler_
    std::optional<QString> damage_;
    std::function<void(const QString&)> damageHandler_;
    std::function<Status(int)> migrationHook_; // on the queue
    std::unique_ptr<TrackTitleOrder> titleOrder_;
    std::unique_ptr<LibraryIntegrityCheck> integrityCheck_;
};
