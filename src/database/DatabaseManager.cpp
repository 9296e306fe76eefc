#include "database/DatabaseManager.h"

#include "database/BackgroundLogFold.h"
#include "database/DatabaseSchema.h"
#include "database/LibrarySchemaCheck.h"
#include "database/LibraryIntegrityCheck.h"
#include "database/ReadConnection.h"
#include "database/TrackTitleOrder.h"
#include "shared/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

Q_LOGGING_CATEGORY(lcDatabase, "velmora.database")

namespace {

const char* const kMigrationDescriptions[] = {
    "Add lyrics, replay_gain, channel_count, format_name, bit_depth, start/end_time, last_scan_time columns",
    "Create FTS5 virtual table and sync triggers",
    "Add missing indexes on tracks.composer_id and playlist_tracks.track_id",
    "Rebuild the FTS5 virtual table with prefix indexes; add the album and artist search indexes",
    "Let the index of completed plays by time hold the track id",
    "Let the indexes of plays by track and of favourites hold the time of play and the title order"};
static_assert(std::size(kMigrationDescriptions) == DatabaseSchema::currentVersion);

DatabaseManager* sharedInstance = nullptr;

void closeSharedAtExit() {
    if (sharedInstance) {
        sharedInstance->perform([] { return sharedInstance->closeDatabase(); });
    }
}

} // namespace

DatabaseManager& DatabaseManager::shared() {
    // Lives for the whole process, like the queues; the connection is closed when the application ends.
    static DatabaseManager* instance = [] {
        auto* manager = new DatabaseManager(
            QDir(applicationSupportDirectory()).filePath(QStringLiteral("Velmora.sqlite")));
        sharedInstance = manager;
        qAddPostRoutine(closeSharedAtExit);
        return manager;
    }();
    return *instance;
}

DatabaseManager::DatabaseManager(const QString& filePath)
    : filePath_(filePath), queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.database"))),
      reader_(std::make_unique<ReadConnection>(
          filePath, [this](const QString& reason) { noteDamageFoundByReader(reason); })),
      backgroundReader_(std::make_unique<ReadConnection>(
          filePath, [this](const QString& reason) { noteDamageFoundByReader(reason); })),
      logFold_(std::make_unique<BackgroundLogFold>(filePath)),
      titleOrder_(std::make_unique<TrackTitleOrder>()),
      integrityCheck_(std::make_unique<LibraryIntegrityCheck>(
          filePath, [this](const QString& verdict) { noteCheckedDamage(verdict); })) {
    start();
}

DatabaseManager::~DatabaseManager() {
    integrityCheck_.reset(); // a check under way may still note damage on the queue
    holdReaders(); // first, so that the queue's connection is the last and folds the log in
    perform([this] { return connection_.close(); });
    queue_.reset();
}

void DatabaseManager::start() {
    if (QFileInfo(filePath_).size() == 0) {
        integrityCheck_->passWithoutRunning();
    }
    perform([this] {
        if (Status opened = openAndPrepareOnQueue(true); !opened && !damage()) {
            openError_ = QStringLiteral("The library file \u201c%1\u201d could not be opened: %2")
                             .arg(QDir::toNativeSeparators(filePath_), opened.errorMessage());
            qCWarning(lcDatabase).noquote() << *openError_;
        }
    });
}

// Opens the file and brings its schema up to date; a damaged file is noted, not changed. A file not
// known to be sound gets no commit before its check has passed.
Status DatabaseManager::openAndPrepareOnQueue(bool checkFirst) {
    if (Status opened = openDatabase(); !opened) {
        if (connection_.openFoundDamage()) {
            noteDamage(opened.errorMessage(), true);
        }
        return opened;
    }
    gateCommits(checkFirst);
    (void)createTables();
    runMigrations();
    return {};
}

// The file is checked late (see LibraryIntegrityCheck); until the check has found it sound, every commit
// waits for its verdict and a damaged file gets none. Damage met by the read connection is noted on
// the queue only after the block running there: that block's commit is refused already.
void DatabaseManager::gateCommits(bool untilChecked) {
    connection_.setCommitGate([this, untilChecked] {
        return !readerFoundDamage_.load(std::memory_order_acquire) &&
               (!untilChecked || integrityCheck_->verdict() == QStringLiteral("ok"));
    });
}

void DatabaseManager::checkIntegrityInBackground() {
    integrityCheck_->startInBackground();
}

Status DatabaseManager::waitForIntegrityCheck() {
    const QString verdict = integrityCheck_->settledVerdict();
    // A damage noted from the queue's own thread is noted by a block queued there: run after it.
    perform([] {});
    return verdict == QStringLiteral("ok") ? Status::success() : Status::failure(verdict);
}

double DatabaseManager::integrityCheckMilliseconds() const {
    return integrityCheck_->milliseconds();
}

void DatabaseManager::noteCheckedDamage(const QString& verdict) {
    // On the queue the check ran inside a commit, where the connection must not be closed.
    if (queue_->isCurrent()) {
        queue_->async([this, verdict] { noteDamage(verdict, false); });
    } else {
        queue_->sync([&] { noteDamage(verdict, false); });
    }
}

Status DatabaseManager::openDatabase() {
    if (Status opened = connection_.open(filePath_); !opened) {
        return opened;
    }
    // Foreign keys first: the cascades of playlist entries and play history depend on them.
    (void)connection_.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    (void)connection_.exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
    // A long log (a bulk import's) goes back to its usual size once it has been folded in.
    (void)connection_.exec(QStringLiteral("PRAGMA journal_size_limit = 4194304;"));
    // The index pages a query walks stay in memory; the rows of a 100k-track library (about 75 MB)
    // are read from the file system's cache, which holds them anyway, instead of being held a second
    // time in the process. A scan's write session raises it for the time of its writes.
    (void)connection_.exec(QStringLiteral("PRAGMA cache_size = -4096;"));
    return {};
}

Status DatabaseManager::createTables() {
    Status first;
    for (const QString& statement : DatabaseSchema::tableStatements()) {
        if (Status created = executeRaw(statement); !created) {
            qCWarning(lcDatabase).noquote() << "Creating a library table failed:" << created.errorMessage();
            if (first) {
                first = created;
            }
        }
    }
    return first;
}

// ---- statements ----

Status DatabaseManager::execute(const QString& sql, const DatabaseParams& params) {
    return queue_->syncResult([&] { return executeOnQueue(sql, params); });
}

// While the queue is idle, and while another thread's transaction is its one piece of work: the main
// thread would have read before or after that transaction depending on timing anyway, and an idle
// queue would read the same rows, but only once its thread is woken and run, which a busy machine
// can put off for tens of milliseconds. Anything queued ahead of this read (a play count on its way, a
// scan's batch) keeps it on the queue, and so does a transaction left open across blocks, so the main
// thread still reads what was handed to the queue before it asked.
bool DatabaseManager::readsOnReadConnection() const {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return false;
    }
    const int unfinished = queue_->unfinishedTasks();
    if (unfinished == 0) {
        return !openAcrossBlocks_.load(std::memory_order_acquire);
    }
    return readersMayPass_.load(std::memory_order_acquire) && unfinished == 1;
}

DatabaseRows DatabaseManager::query(const QString& sql, const DatabaseParams& params) {
    if (queue_->isCurrent()) {
        return queryOnQueue(sql, params);
    }
    if (readsOnReadConnection()) {
        if (std::optional<DatabaseRows> rows = reader_->query(sql, params)) {
            return std::move(*rows);
        }
    }
    return queue_->syncResult([&] { return queryOnQueue(sql, params); });
}

Status DatabaseManager::forEachRow(const QString& sql, const DatabaseParams& params,
                                   const std::function<bool(const SqliteStatement&)>& visit) {
    if (queue_->isCurrent()) {
        return forEachRowOnQueue(sql, params, visit);
    }
    if (readsOnReadConnection()) {
        if (std::optional<Status> read = reader_->forEachRow(sql, params, visit)) {
            return *read;
        }
    }
    return queue_->syncResult([&] { return forEachRowOnQueue(sql, params, visit); });
}

Status DatabaseManager::forEachCommittedRow(const QString& sql, const DatabaseParams& params,
                                            const std::function<bool(const SqliteStatement&)>& visit) {
    if (queue_->isCurrent()) {
        return forEachRowOnQueue(sql, params, visit);
    }
    if (std::optional<Status> read = backgroundReader_->forEachRow(sql, params, visit)) {
        return *read;
    }
    return queue_->syncResult([&] { return forEachRowOnQueue(sql, params, visit); });
}

void DatabaseManager::setStatementTrace(std::function<void(const QString& sql)> trace) {
    backgroundReader_->setStatementTrace(trace);
    perform([&] { connection_.setStatementTrace(std::move(trace)); });
}

void DatabaseManager::holdReaders() {
    reader_->hold();
    backgroundReader_->hold();
    logFold_->hold();
}

void DatabaseManager::releaseReaders() {
    reader_->release();
    backgroundReader_->release();
    logFold_->release();
}

void DatabaseManager::foldLogInBackground() {
    logFold_->start();
}

std::int64_t DatabaseManager::insert(const QString& sql, const DatabaseParams& params) {
    return queue_->syncResult([&] { return insertOnQueue(sql, params); });
}

Status DatabaseManager::executeOnQueue(const QString& sql, const DatabaseParams& params) {
    Status done = runOnQueue(sql, params);
    if (!done) {
        noteFailure(); // after the statement is given back: a damaged file closes the connection
    }
    return done;
}

Status DatabaseManager::executeBoundOnQueue(const QString& sql,
                                            const std::function<bool(SqliteStatement&)>& bind) {
    Status done = runBoundOnQueue(sql, [&bind, this](SqliteStatement& statement) {
        return bind(statement) ? Status::success() : Status::failure(connection_.errorMessage());
    });
    if (!done) {
        noteFailure();
    }
    return done;
}

Status DatabaseManager::runOnQueue(const QString& sql, const DatabaseParams& params) {
    return runBoundOnQueue(sql, [&params](SqliteStatement& statement) { return statement.bind(params); });
}

Status DatabaseManager::runBoundOnQueue(const QString& sql,
                                        const std::function<Status(SqliteStatement&)>& bind) {
    assert(!queue_ || queue_->isCurrent()); // empty while the destructor drains the last tasks
    auto prepared = connection_.prepare(sql);
    if (!prepared) {
        qCDebug(lcDatabase).noquote() << "prepare failed:" << prepared.errorMessage() << sql;
        return Status(prepared.error());
    }
    SqliteStatement& statement = prepared.value();
    if (Status bound = bind(statement); !bound) {
        return bound;
    }
    const int rc = statement.step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const Status failed = Status::failure(connection_.errorMessage());
        qCDebug(lcDatabase).noquote() << "step failed:" << failed.errorMessage() << sql;
        return failed;
    }
    return {};
}

Result<DatabaseRows> DatabaseManager::readRowsOnQueue(const QString& sql, const DatabaseParams& params) {
    auto prepared = prepareBound(sql, params);
    if (!prepared) {
        return prepared.error();
    }
    SqliteStatement& statement = prepared.value();
    DatabaseRows rows;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        rows.append(statement.row());
    }
    if (rc != SQLITE_DONE) {
        return Error{connection_.errorMessage()};
    }
    return rows;
}

Result<DatabaseRows> DatabaseManager::tryQueryOnQueue(const QString& sql, const DatabaseParams& params) {
    Result<DatabaseRows> rows = readRowsOnQueue(sql, params);
    if (!rows) {
        noteFailure();
    }
    return rows;
}

Result<SqliteStatement> DatabaseManager::prepareBound(const QString& sql, const DatabaseParams& params) {
    assert(!queue_ || queue_->isCurrent()); // empty while the destructor drains the last tasks
    auto prepared = connection_.prepare(sql);
    if (!prepared) {
        return prepared.error();
    }
    if (Status bound = prepared.value().bind(params); !bound) {
        return bound.error();
    }
    return prepared;
}

Status DatabaseManager::forEachIntegerOnQueue(const QString& sql, const DatabaseParams& params,
                                              const std::function<bool(std::int64_t)>& visit) {
    return forEachRowOnQueue(sql, params, [&visit](const SqliteStatement& statement) {
        return visit(statement.integerColumn(0));
    });
}

Result<std::vector<std::int64_t>> DatabaseManager::integerListOnQueue(const QString& sql,
                                                                      const DatabaseParams& params) {
    std::vector<std::int64_t> values;
    const Status read = forEachRowOnQueue(sql, params, [&](const SqliteStatement& statement) {
        values = statement.integerListAt(0);
        return false;
    });
    if (!read) {
        return read.error();
    }
    return values;
}

Status DatabaseManager::forEachRowOnQueue(const QString& sql, const DatabaseParams& params,
                                          const std::function<bool(const SqliteStatement&)>& visit) {
    QString failure;
    {
        auto prepared = prepareBound(sql, params);
        if (!prepared) {
            return prepared.error();
        }
        SqliteStatement& statement = prepared.value();
        int rc = SQLITE_ROW;
        while ((rc = statement.step()) == SQLITE_ROW) {
            if (!visit(statement)) {
                return {};
            }
        }
        if (rc == SQLITE_DONE) {
            return {};
        }
        failure = connection_.errorMessage();
    }
    // After the statement is finalised: a damaged library closes the connection here.
    noteFailure();
    return Status::failure(failure);
}

DatabaseRows DatabaseManager::queryOnQueue(const QString& sql, const DatabaseParams& params) {
    assert(!queue_ || queue_->isCurrent()); // empty while the destructor drains the last tasks
    DatabaseRows rows;
    bool failed = false;
    {
        auto prepared = connection_.prepare(sql);
        if (!prepared) {
            qCDebug(lcDatabase).noquote() << "prepare failed:" << prepared.errorMessage() << sql;
            failed = true;
        } else if (SqliteStatement& statement = prepared.value(); statement.bind(params)) {
            int rc = SQLITE_ROW;
            // An error part-way ends the loop with the rows read so far.
            while ((rc = statement.step()) == SQLITE_ROW) {
                rows.append(statement.row());
            }
            failed = rc != SQLITE_DONE;
        }
    }
    if (failed) {
        noteFailure();
    }
    return rows;
}

std::int64_t DatabaseManager::insertOnQueue(const QString& sql, const DatabaseParams& params) {
    if (!executeOnQueue(sql, params)) {
        return 0;
    }
    // An ignored insert leaves the previous statement's row id in place: that id is not ours.
    return connection_.changes() > 0 ? connection_.lastInsertRowId() : 0;
}

Status DatabaseManager::executeRaw(const QString& sql) {
    assert(!queue_ || queue_->isCurrent()); // empty while the destructor drains the last tasks
    Status done = connection_.exec(sql);
    if (!done) {
        noteFailure();
    }
    return done;
}

// ---- transactions ----

Status DatabaseManager::transaction(const TransactionBlock& block) {
    assert(!queue_ || queue_->isCurrent()); // empty while the destructor drains the last tasks
    // Inside someone else's transaction only a savepoint may be opened, and only it is undone.
    const bool nested = connection_.inTransaction();
    const QString savepoint = QStringLiteral("velmora_block_%1").arg(++savepointDepth_);
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{savepointDepth_};

    if (Status begun =
            connection_.exec(nested ? QStringLiteral("SAVEPOINT ") + savepoint : QStringLiteral("BEGIN"));
        !begun) {
        return begun;
    }
    auto undo = [&] {
        if (nested) {
            (void)connection_.exec(QStringLiteral("ROLLBACK TO ") + savepoint);
            (void)connection_.exec(QStringLiteral("RELEASE ") + savepoint);
        } else {
            (void)connection_.exec(QStringLiteral("ROLLBACK"));
        }
    };
    TransactionContext context(*this);
    if (Status done = block(context); !done) {
        undo();
        return done;
    }
    if (Status committed =
            connection_.exec(nested ? QStringLiteral("RELEASE ") + savepoint : QStringLiteral("COMMIT"));
        !committed) {
        undo();
        return committed;
    }
    return {};
}

Status DatabaseManager::performTransaction(const TransactionBlock& block) {
    if (queue_->isCurrent()) {
        return transaction(block);
    }
    return queue_->syncResult([&] {
        struct Passing {
            std::atomic<bool>& flag;
            explicit Passing(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_release); }
            ~Passing() { flag.store(false, std::memory_order_release); }
        } passing(readersMayPass_);
        return transaction(block);
    });
}

int DatabaseManager::beginTransaction() {
    if (!executeRaw(QStringLiteral("BEGIN TRANSACTION"))) {
        return SQLITE_ERROR;
    }
    openAcrossBlocks_.store(true, std::memory_order_release);
    return SQLITE_OK;
}

int DatabaseManager::commitTransaction() {
    if (!executeRaw(QStringLiteral("COMMIT"))) {
        return SQLITE_ERROR; // still open: the caller rolls it back
    }
    openAcrossBlocks_.store(false, std::memory_order_release);
    return SQLITE_OK;
}

int DatabaseManager::rollbackTransaction() {
    openAcrossBlocks_.store(false, std::memory_order_release);
    return executeRaw(QStringLiteral("ROLLBACK")) ? SQLITE_OK : SQLITE_ERROR;
}

int DatabaseManager::closeDatabase() {
    holdReaders();
    return perform([this] { return connection_.close(); });
}

Status DatabaseManager::backupTo(const QString& path) {
    return perform([&] { return connection_.backupTo(path); });
}

// A file put in place of the library counts as opened only when its schema steps all succeeded: a
// file they cannot bring up to date would leave the program on a library it cannot use.
Status DatabaseManager::reopenOnQueue() {
    if (Status opened = openDatabase(); !opened) {
        return opened;
    }
    gateCommits(false);
    migrationError_.reset();
    const Status created = createTables();
    runMigrations();
    if (!created) {
        return Status::failure(QStringLiteral("its tables could not be made: %1").arg(created.errorMessage()));
    }
    if (migrationError_) {
        return Status::failure(*migrationError_);
    }
    return {};
}

Status DatabaseManager::replaceDatabaseFile(const QString& replacement, const QString& fallback) {
    // Every read goes through the queue until the new file is in place.
    holdReaders();
    struct Release {
        DatabaseManager& owner;
        ~Release() { owner.releaseReaders(); }
    } release{*this};
    return perform([&]() -> Status {
        const QByteArray live = filePath_.toUtf8();
        if (connection_.close() != SQLITE_OK) {
            (void)reopenOnQueue();
            return Status::failure(QStringLiteral("the library file is still in use"));
        }
        // The log of the old file must not be replayed into the new one.
        (void)std::remove((live + "-wal").constData());
        (void)std::remove((live + "-shm").constData());
        if (std::rename(replacement.toUtf8().constData(), live.constData()) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            (void)reopenOnQueue();
            return Status::failure(QStringLiteral("the backup could not be put in place: %1").arg(reason));
        }
        if (Status reopened = reopenOnQueue(); !reopened) {
            connection_.close();
            (void)std::remove((live + "-wal").constData());
            (void)std::remove((live + "-shm").constData());
            // Copied beside the file and renamed over it, so that there is a whole library in place
            // at every moment, also when the program ends half-way.
            const QString previous = filePath_ + QStringLiteral(".previous");
            QFile::remove(previous);
            const bool putBack = QFile::copy(fallback, previous) &&
                                 std::rename(previous.toUtf8().constData(), live.constData()) == 0;
            QFile::remove(previous);
            if (!putBack || !reopenOnQueue()) {
                return Status::failure(
                    QStringLiteral("the restored library could not be opened (%1), and the "
                                   "previous one is kept in \u201c%2\u201d")
                        .arg(reopened.errorMessage(), QDir::toNativeSeparators(fallback)));
            }
            return Status::failure(QStringLiteral("the restored library could not be opened (%1), so the "
                                                  "library as it was before has been put back")
                                       .arg(reopened.errorMessage()));
        }
        return {};
    });
}

Status DatabaseManager::validateLibraryFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return Status::failure(QStringLiteral("the file does not exist"));
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return Status::failure(QStringLiteral("the file cannot be opened"));
    }
    QString verdict;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    }
    sqlite3_finalize(check);
    bool hasTracks = false;
    sqlite3_stmt* table = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tracks'", -1,
                           &table, nullptr) == SQLITE_OK) {
        hasTracks = sqlite3_step(table) == SQLITE_ROW;
    }
    sqlite3_finalize(table);
    sqlite3_close(handle);
    if (verdict != QStringLiteral("ok")) {
        return Status::failure(QStringLiteral("the file is not an intact database"));
    }
    if (!hasTracks) {
        return Status::failure(QStringLiteral("the file holds no library"));
    }
    return {};
}

// ---- schema version and migrations ----

void DatabaseManager::ensureSchemaVersionTable() {
    (void)executeOnQueue(DatabaseSchema::schemaVersionTable());
    if (!queryOnQueue(QStringLiteral("SELECT version FROM schema_version")).isEmpty()) {
        return;
    }
    // A file whose columns were added before versions were kept counts as current.
    bool hasLyrics = false;
    for (const DatabaseRow& column : queryOnQueue(QStringLiteral("PRAGMA table_info(tracks)"))) {
        hasLyrics = hasLyrics || column.value(QStringLiteral("name")).text() == QStringLiteral("lyrics");
    }
    (void)executeOnQueue(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                         {hasLyrics ? DatabaseSchema::currentVersion : 0});
}

std::int64_t DatabaseManager::currentSchemaVersion() {
    return perform([this] {
        const DatabaseRows rows = queryOnQueue(QStringLiteral("SELECT version FROM schema_version"));
        return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("version")).integer().value_or(0);
    });
}

void DatabaseManager::runMigrations() {
    ensureSchemaVersionTable();
    const std::int64_t stored = currentSchemaVersion();
    // A higher version was written by a newer program: it is left exactly as it is.
    if (stored > DatabaseSchema::currentVersion) {
        ensureFullTextIndex();
        return;
    }
    for (int number = static_cast<int>(stored) + 1; number <= DatabaseSchema::currentVersion; ++number) {
        if (Status applied = applyMigration(number); !applied) {
            migrationError_ =
                QStringLiteral("Upgrading the library file \u201c%1\u201d to version %2 (%3) failed: %4")
                    .arg(QDir::toNativeSeparators(filePath_))
                    .arg(number)
                    .arg(QLatin1String(kMigrationDescriptions[number - 1]), applied.errorMessage());
            qCWarning(lcDatabase).noquote() << *migrationError_;
            break;
        }
    }
    if (!migrationError_) {
        // A file that claims the current version may still lack what the steps create (a legacy file
        // counted as current): each step is idempotent, so they run once more as one unit.
        if (Status repaired = transaction([this](TransactionContext&) {
                if (Status s = addMissingTrackColumns(); !s) {
                    return s;
                }
                if (!tableExists(QStringLiteral("tracks_fts"))) {
                    if (Status s = createFullTextSearch(); !s) {
                        return s;
                    }
                    if (Status s = executeOnQueue(DatabaseSchema::rebuildFullText()); !s) {
                        return s;
                    }
                }
                if (Status s = addMissingIndexes(); !s) {
                    return s;
                }
                if (Status s = addSearchIndexes(); !s) {
                    return s;
                }
                if (Status s = executeEachOnQueue(DatabaseSchema::playStatsIndex().created); !s) {
                    return s;
                }
                if (Status s = executeEachOnQueue(DatabaseSchema::listeningIndexes().created); !s) {
                    return s;
                }
                if (Status s = executeOnQueue(DatabaseSchema::albumOrderIndex()); !s) {
                    return s;
                }
                return executeOnQueue(DatabaseSchema::genreCountIndex());
            });
            !repaired) {
            migrationError_ = QStringLiteral("Repairing the library file \u201c%1\u201d failed: %2")
                                  .arg(QDir::toNativeSeparators(filePath_), repaired.errorMessage());
            qCWarning(lcDatabase).noquote() << *migrationError_;
        }
    }
    ensureFullTextIndex();
}

void DatabaseManager::setMigrationHook(std::function<Status(int number)> hook) {
    perform([&] { migrationHook_ = std::move(hook); });
}

Status DatabaseManager::applyMigration(int number) {
    return transaction([this, number](TransactionContext&) {
        if (migrationHook_) {
            if (Status allowed = migrationHook_(number); !allowed) {
                return allowed;
            }
        }
        if (Status body = migrationBody(number); !body) {
            return body;
        }
        return executeOnQueue(QStringLiteral("UPDATE schema_version SET version = ?"), {number});
    });
}

Status DatabaseManager::migrationBody(int number) {
    switch (number) {
    case 1:
        return addMissingTrackColumns();
    case 2:
        return createFullTextSearch();
    case 3:
        return addMissingIndexes();
    case 4:
        if (Status rebuilt = recreateFullTextSearch(); !rebuilt) {
            return rebuilt;
        }
        return addSearchIndexes();
    case 5:
        return replaceIndexes(DatabaseSchema::playStatsIndex());
    case 6:
        return replaceIndexes(DatabaseSchema::listeningIndexes());
    default:
        return Status::failure(QStringLiteral("unknown migration"));
    }
}

Status DatabaseManager::addMissingTrackColumns() {
    QSet<QString> existing;
    for (const DatabaseRow& column : queryOnQueue(QStringLiteral("PRAGMA table_info(tracks)"))) {
        existing.insert(column.value(QStringLiteral("name")).text().value_or(QString()));
    }
    for (const auto& column : DatabaseSchema::migrationOneColumns()) {
        const QString name = QLatin1String(column.name);
        if (existing.contains(name)) {
            continue;
        }
        if (Status added = executeOnQueue(
                QStringLiteral("ALTER TABLE tracks ADD COLUMN %1 %2").arg(name, QLatin1String(column.type)));
            !added) {
            return added;
        }
    }
    return {};
}

Status DatabaseManager::createFullTextSearch() {
    for (const QString& statement : {DatabaseSchema::fullTextTable(), DatabaseSchema::insertTrigger(),
                                     DatabaseSchema::deleteTrigger(), DatabaseSchema::updateTrigger()}) {
        if (Status done = executeOnQueue(statement); !done) {
            return done;
        }
    }
    return {};
}

// The full-text table holds nothing but what the rows of tracks give it, so it is made again with the
// current options and refilled from them; the triggers on tracks that feed it stay as they are.
Status DatabaseManager::recreateFullTextSearch() {
    if (Status dropped = executeOnQueue(QStringLiteral("DROP TABLE IF EXISTS tracks_fts")); !dropped) {
        return dropped;
    }
    if (Status created = createFullTextSearch(); !created) {
        return created;
    }
    return executeOnQueue(DatabaseSchema::rebuildFullText());
}

Status DatabaseManager::addSearchIndexes() {
    return executeEachOnQueue(DatabaseSchema::searchIndexes());
}

Status DatabaseManager::executeEachOnQueue(const QStringList& statements) {
    for (const QString& statement : statements) {
        if (Status done = executeOnQueue(statement); !done) {
            return done;
        }
    }
    return {};
}

Status DatabaseManager::replaceIndexes(const DatabaseSchema::IndexReplacement& replacement) {
    if (Status created = executeEachOnQueue(replacement.created); !created) {
        return created;
    }
    return executeEachOnQueue(replacement.dropped);
}

Status DatabaseManager::addMissingIndexes() {
    return executeEachOnQueue(DatabaseSchema::migrationThreeIndexes());
}

void DatabaseManager::ensureFullTextIndex() {
    // A scan may have left the feeding triggers dropped. Triggers on a missing full-text table would make
    // every write to tracks fail, so they are only re-created next to the table.
    if (!tableExists(QStringLiteral("tracks_fts"))) {
        return;
    }
    // A scan ended between dropping the feeding triggers and its rebuild: the index lacks that scan's
    // rows, and the update trigger's "delete" of a row the index never held would damage it.
    const bool leftMidScan =
        queryOnQueue(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'trigger' AND "
                                    "name IN ('tracks_ai', 'tracks_au')"))
            .value(0)
            .value(QStringLiteral("n"))
            .integer()
            .value_or(0) != 2;
    (void)executeOnQueue(DatabaseSchema::insertTrigger());
    (void)executeOnQueue(DatabaseSchema::updateTrigger());
    (void)executeOnQueue(DatabaseSchema::deleteTrigger());
    if (leftMidScan) {
        if (Status rebuilt = executeOnQueue(DatabaseSchema::rebuildFullText()); !rebuilt) {
            qCWarning(lcDatabase).noquote()
                << "Rebuilding the search index failed:" << rebuilt.errorMessage();
        }
    }
}

bool DatabaseManager::tableExists(const QString& name) {
    return !queryOnQueue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                         {name})
                .isEmpty();
}

// ---- a damaged library file ----

std::optional<QString> DatabaseManager::damage() const {
    std::lock_guard guard(damageLock_);
    return damage_;
}

void DatabaseManager::setDamageHandler(std::function<void(const QString&)> handler) {
    std::lock_guard guard(damageLock_);
    damageHandler_ = std::move(handler);
}

void DatabaseManager::noteFailure() {
    if (connection_.lastErrorIsDamage()) {
        noteDamage(connection_.errorMessage(), false);
    }
}

void DatabaseManager::noteDamageFoundByReader(const QString& reason) {
    // Called under the reader's lock, maybe on the main thread: the queue notes it in its own time.
    readerFoundDamage_.store(true, std::memory_order_release);
    queue_->async([this, reason] { noteDamage(reason, false); });
}

void DatabaseManager::noteDamage(const QString& reason, bool atOpen) {
    // Every later statement fails at once and nothing reaches the file, whose log is not folded in.
    holdReaders();
    connection_.closeLeavingFilesAsTheyAre();
    const QString shortReason = reason.section(QLatin1Char('\n'), 0, 2);
    std::function<void(const QString&)> handler;
    {
        std::lock_guard guard(damageLock_);
        if (damage_) {
            return;
        }
        damage_ = shortReason;
        handler = damageHandler_;
    }
    qCWarning(lcDatabase).noquote() << QStringLiteral(
                                           "The library file \u201c%1\u201d is damaged (%2); nothing "
                                           "more is written to it")
                                           .arg(QDir::toNativeSeparators(filePath_), shortReason);
    if (!atOpen && handler) {
        handler(shortReason);
    }
}

Result<QString> DatabaseManager::setDamagedFileAside() {
    holdReaders();
    connection_.closeLeavingFilesAsTheyAre();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = filePath_ + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n) {
        aside = filePath_ + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    }
    // The log first: a main file without its log would read as an older state.
    for (const char* suffix : {"-wal", "-shm", ""}) {
        const QString from = filePath_ + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, aside + QLatin1String(suffix))) {
            return Error{QStringLiteral("the damaged library file could not be moved aside to \u201c%1\u201d")
                             .arg(QDir::toNativeSeparators(aside))};
        }
    }
    qCWarning(lcDatabase).noquote() << "The damaged library file is kept as" << aside;
    return aside;
}

Result<QString> DatabaseManager::restoreDamagedLibrary(const QString& backupPath) {
    if (Status valid = LibrarySchemaCheck::checkStatus(backupPath); !valid) {
        return Error{QStringLiteral("the backup cannot be used: it %1").arg(valid.errorMessage())};
    }
    return perform([&]() -> Result<QString> {
        Result<QString> aside = setDamagedFileAside();
        if (!aside) {
            return aside;
        }
        const QString incoming = filePath_ + QStringLiteral(".restoring");
        QFile::remove(incoming);
        if (!QFile::copy(backupPath, incoming) || !QFile::rename(incoming, filePath_)) {
            QFile::remove(incoming);
            return Error{QStringLiteral("the backup could not be copied into place")};
        }
        return reopenAfterDamage(std::move(aside).value());
    });
}

Result<QString> DatabaseManager::startFreshLibrary(const QStringList& knownFolders) {
    return perform([&]() -> Result<QString> {
        Result<QString> aside = setDamagedFileAside();
        if (!aside) {
            return aside;
        }
        // The folders go on: the first scan of the fresh library fills it from them.
        QStringList folders = libraryFoldersIn(aside.value());
        for (const QString& folder : knownFolders) {
            if (!folders.contains(folder)) {
                folders.append(folder);
            }
        }
        Result<QString> reopened = reopenAfterDamage(std::move(aside).value());
        if (reopened) {
            const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            for (const QString& folder : std::as_const(folders)) {
                (void)executeOnQueue(
                    QStringLiteral("INSERT OR IGNORE INTO library_paths (path, date_added) VALUES (?, ?)"),
                    {folder, now});
            }
        }
        return reopened;
    });
}

QStringList DatabaseManager::libraryFoldersIn(const QString& file) {
    QStringList folders;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT path FROM library_paths ORDER BY date_added", -1, &rows,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
                if (text) {
                    folders << QString::fromUtf8(text);
                }
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(handle);
    return folders;
}

Result<QString> DatabaseManager::reopenAfterDamage(QString aside) {
    {
        std::lock_guard guard(damageLock_);
        damage_.reset();
    }
    readerFoundDamage_.store(false, std::memory_order_release);
    // A backup put in place was checked before; a fresh library is new.
    if (Status opened = openAndPrepareOnQueue(false); !opened) {
        return Error{
            QStringLiteral("the new library file could not be opened: %1").arg(opened.errorMessage())};
    }
    releaseReaders();
    return aside;
}
