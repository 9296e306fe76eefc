#include "library/MediaScannerManager.h"

#include "audio/tags/SafeFileReplacement.h"
#include "database/BulkWriteSession.h"
#include "database/DatabaseSchema.h"
#include "database/DeferredTrackIndexes.h"
#include "database/FilePathPrefix.h"
#include "library/AudioMetadataReader.h"
#include "library/CueSheetScanner.h"
#include "library/FileSystemMonitor.h"
#include "library/FolderWalker.h"
#include "library/LibraryFolderScan.h"
#include "library/ScannerEntityCache.h"
#include "library/SecurityBookmarkManager.h"
#include "platform/FolderBookmark.h"
#include "platform/HeapSettings.h"
#include "platform/NetworkVolume.h"
#include "settings/iCloudBackupManager.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/FirstIdle.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/WorkerPool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>

#include <dirent.h>

namespace {

double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Absolute, with links resolved as the walk resolves them: every later path of the folder's files
// then starts with exactly this text, whatever the current folder or the link it was chosen through.
QString normalizedFolder(const QString& path) {
    return path.isEmpty() ? path : FolderWalker::canonicalPath(path);
}

bool isInside(const QString& path, const QString& folder) {
    return path.startsWith(folder + QLatin1Char('/'));
}

// opendir, not QDir: QDir reads an unreadable folder as an empty one.
bool canList(const QString& path) {
    DIR* dir = ::opendir(FilePathCodec::encode(path).constData());
    if (!dir) {
        return false;
    }
    ::closedir(dir);
    return true;
}

bool isTakenName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return false;
    }
    const QString extension = name.mid(dot + 1).toLower();
    return extension == QStringLiteral("cue") ||
           AudioMetadataReader::supportedExtensions().contains(extension);
}

const FolderWalker::NameFilter noFiles = [](const QString&) { return false; };

} // namespace

MediaScannerManager& MediaScannerManager::shared() {
    static MediaScannerManager* instance = new MediaScannerManager(
        DatabaseManager::shared(), Options{{}, {}, &SecurityBookmarkManager::shared(), true});
    return *instance;
}

MediaScannerManager::MediaScannerManager(DatabaseManager& db, Options options)
    : db_(db), options_(std::move(options)), entityCache_(std::make_shared<ScannerEntityCache>()),
      trackDAO_(db, entityCache_), albumDAO_(db), artistDAO_(db),
      scanQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.scanner"))) {
    if (!options_.volumeClassifier) {
        options_.volumeClassifier = [](const QString& path) { return NetworkVolume::isNetworkVolume(path); };
    }
    if (!options_.requestBackup) {
        options_.requestBackup = [] { iCloudBackupManager::shared().performBackup(); };
    }
    fileSystemMonitor_ = std::make_unique<FileSystemMonitor>(options_.volumeClassifier);
    QPointer<MediaScannerManager> self(this);
    fileSystemMonitor_->onPathsChanged = [self] {
        if (self) {
            self->rescanFileFolders(self->fileSystemMonitor_->takeChangedFileFolders());
        }
    };
    fileSystemMonitor_->onWatchLimitReached = [self] {
        if (self) {
            self->startNetworkPolling();
        }
    };
    canonicalizeStoredFolders();
    refreshPathStatuses();
    startNetworkPolling();
    if (options_.scanAtCreation) {
        FirstIdle::after([self] {
            if (self) {
                self->watchThenScan();
            }
        });
    }
}

// Albums moved in or out while the program runs must be seen too. Walking thousands of folders takes
// long enough to hold up the first window, so it waits for it and runs off the main thread; the first
// scan follows the walk, and so sees what changed in a folder before its watch was set.
void MediaScannerManager::watchThenScan() {
    QPointer<MediaScannerManager> self(this);
    fileSystemMonitor_->startMonitoringInBackground(getLibraryPaths(), [self] {
        if (self) {
            self->startScan();
            // Files edited while the program was closed: a stat per library file, queued behind
            // the scan.
            self->startFileCheck();
        }
    });
}

MediaScannerManager::~MediaScannerManager() {
    scanQueue_.reset();
}

// ---- library folders ----

void MediaScannerManager::addLibraryPath(const QString& rawPath, bool startScanAfter) {
    const QString path = normalizedFolder(rawPath);
    db_.insert(QStringLiteral("INSERT OR IGNORE INTO library_paths (path, date_added) VALUES (?, ?)"),
               {path, nowSeconds()});
    restartWatchAndPoll();
    NotificationCenter::defaultCenter().post(Notifications::libraryPathsChanged);
    if (startScanAfter) {
        startScan();
    }
}

void MediaScannerManager::removeLibraryPath(const QString& rawPath) {
    const QString path = normalizedFolder(rawPath);
    db_.execute(QStringLiteral("DELETE FROM library_paths WHERE path = ?"), {path});
    if (options_.bookmarks) {
        options_.bookmarks->removeBookmark(path);
    }
    const QStringList remaining = getLibraryPaths();
    // A folder that still lies inside another library folder keeps its tracks: they are that folder's.
    const bool coveredByAnother = std::any_of(remaining.begin(), remaining.end(),
                                              [&](const QString& other) { return isInside(path, other); });
    if (!coveredByAnother) {
        const QString prefix = path + QLatin1Char('/');
        QString sql = QStringLiteral("DELETE FROM tracks WHERE ") + FilePathPrefix::condition();
        DatabaseParams params = FilePathPrefix::params(prefix);
        for (const QString& other : remaining) {
            if (isInside(other, path)) {
                sql += QStringLiteral(" AND NOT ") + FilePathPrefix::condition();
                params << FilePathPrefix::params(other + QLatin1Char('/'));
            }
        }
        db_.execute(sql, params);
    }
    restartWatchAndPoll();
    NotificationCenter::defaultCenter().post(Notifications::libraryPathsChanged);
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
}

void MediaScannerManager::canonicalizeStoredFolders() {
    for (const QString& stored : getLibraryPaths()) {
        const QString canonical = normalizedFolder(stored);
        if (canonical == stored) {
            continue;
        }
        // The folder's tracks keep their ids (playlists, history) under the new prefix; the next scan
        // walks the folder whole and finds them stored.
        // Tracks were stored with absolute paths: a relative folder's from the current folder.
        const QString oldPrefix =
            QDir::cleanPath(QDir::current().absoluteFilePath(stored)) + QLatin1Char('/');
        const qsizetype oldBytes = FilePathCodec::encode(oldPrefix).size();
        (void)db_.performTransaction([&](DatabaseManager::TransactionContext& db) {
            if (oldPrefix != canonical + QLatin1Char('/')) {
                const DatabaseParams range = FilePathPrefix::params(oldPrefix);
                const QString where = QStringLiteral(" WHERE ") + FilePathPrefix::condition();
                (void)db.execute(QStringLiteral("UPDATE OR IGNORE tracks SET file_path = ? || "
                                                "CAST(substr(CAST(file_path AS BLOB), ?) AS TEXT)") +
                                     where,
                                 DatabaseParams{canonical + QLatin1Char('/'), oldBytes + 1} + range);
                // What is left was stored under both paths: the new one is kept.
                (void)db.execute(QStringLiteral("DELETE FROM tracks") + where, range);
            }
            (void)db.execute(
                QStringLiteral("UPDATE OR IGNORE library_paths SET path = ?, last_scanned = NULL "
                               "WHERE path = ?"),
                {canonical, stored});
            (void)db.execute(QStringLiteral("DELETE FROM library_paths WHERE path = ?"), {stored});
            return Status::success();
        });
    }
}

void MediaScannerManager::addSelectedFolders(const QStringList& folders) {
    if (folders.isEmpty()) {
        return;
    }
    for (const QString& folder : folders) {
        // Without a bookmark the folder is still added; only the lasting access is missing.
        if (options_.bookmarks) {
            (void)options_.bookmarks->recordBookmark(normalizedFolder(folder));
        }
        addLibraryPath(folder, false);
    }
    startScan();
}

QStringList MediaScannerManager::getLibraryPaths() {
    QStringList paths;
    for (const DatabaseRow& row :
         db_.query(QStringLiteral("SELECT path FROM library_paths ORDER BY date_added DESC"))) {
        if (auto path = row.value(QStringLiteral("path")).text()) {
            paths.append(*path);
        }
    }
    return paths;
}

bool MediaScannerManager::isLibraryEmpty() {
    return isLibraryEmpty(db_);
}

bool MediaScannerManager::isLibraryEmpty(DatabaseManager& db) {
    const DatabaseRows rows = db.query(QStringLiteral("SELECT COUNT(*) as cnt FROM library_paths"));
    if (rows.isEmpty()) {
        return true;
    }
    const auto count = rows.first().value(QStringLiteral("cnt")).integer();
    return !count || *count == 0;
}

void MediaScannerManager::restartWatchAndPoll() {
    fileSystemMonitor_->startMonitoring(getLibraryPaths());
    networkPollTimer_.reset();
    startNetworkPolling();
}

// ---- published state ----

void MediaScannerManager::updateProgress(const QString& text, bool scanning) {
    QPointer<MediaScannerManager> self(this);
    DispatchQueue::main().async([self, text, scanning] {
        if (!self) {
            return;
        }
        self->scanProgress_ = text;
        emit self->scanProgressChanged(text);
        self->isScanningPublished_ = scanning;
        emit self->scanningChanged(scanning);
    });
}

void MediaScannerManager::updatePathStatus(const QString& path, const LibraryPathStatus::ScanState& state) {
    QPointer<MediaScannerManager> self(this);
    DispatchQueue::main().async([self, path, state] {
        if (!self) {
            return;
        }
        for (LibraryPathStatus& status : self->pathStatuses_) {
            if (status.path == path) {
                status.scanState = state;
                emit self->pathStatusesChanged();
                return;
            }
        }
    });
}

void MediaScannerManager::refreshPathStatuses() {
    QList<LibraryPathStatus> statuses;
    for (const QString& path : getLibraryPaths()) {
        LibraryPathStatus status;
        status.id = path;
        status.path = path;
        status.isAvailable = QFileInfo::exists(path);
        status.isNetworkVolume = isNetworkVolume(path);
        // A folder scanned before keeps showing what the library holds of it between scans.
        status.scanState = !status.isAvailable ? LibraryPathStatus::ScanState::unavailable()
                           : lastScanned(path)
                               ? LibraryPathStatus::ScanState::complete(storedTrackCount(path))
                               : LibraryPathStatus::ScanState::idle();
        statuses.append(status);
    }
    QPointer<MediaScannerManager> self(this);
    DispatchQueue::main().async([self, statuses] {
        if (self) {
            self->pathStatuses_ = statuses;
            emit self->pathStatusesChanged();
        }
    });
}

std::int64_t MediaScannerManager::storedTrackCount(const QString& folder) {
    const DatabaseRows rows = db_.query(QStringLiteral("SELECT COUNT(*) AS tracks FROM tracks WHERE ") +
                                            FilePathPrefix::condition(),
                                        FilePathPrefix::params(FilePathPrefix::folderPrefix(folder)));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("tracks")).integer().value_or(0);
}

void MediaScannerManager::postLibraryDidUpdateOnMain() {
    DispatchQueue::main().async(
        [] { NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate); });
}

// ---- network volumes ----

bool MediaScannerManager::isNetworkVolume(const QString& path) const {
    return options_.volumeClassifier(path).value_or(false);
}

// Folders on network volumes, and those left unwatched once the system's watches ran out, are rescanned
// at intervals instead.
void MediaScannerManager::startNetworkPolling() {
    const QStringList paths = getLibraryPaths();
    const bool anyNetwork = std::any_of(paths.begin(), paths.end(),
                                        [this](const QString& path) { return isNetworkVolume(path); });
    if (!anyNetwork && !fileSystemMonitor_->watchLimitReached()) {
        return;
    }
    QPointer<MediaScannerManager> self(this);
    DispatchQueue::main().async([self] {
        if (!self) {
            return;
        }
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(static_cast<int>(networkPollSeconds * 1000));
        QObject::connect(timer.get(), &QTimer::timeout, self, [self] {
            if (self) {
                self->startScan();
            }
        });
        timer->start();
        self->networkPollTimer_ = std::move(timer);
    });
}

double MediaScannerManager::networkPollInterval() const {
    return networkPollTimer_ ? networkPollTimer_->interval() / 1000.0 : 0.0;
}

// ---- scans ----

void MediaScannerManager::startScan() {
    scanQueue_->async([this] { performScan(); });
}

void MediaScannerManager::rescanFileFolders(const QSet<QString>& folders) {
    if (!folders.isEmpty()) {
        std::lock_guard guard(fileFoldersLock_);
        changedFileFolders_.unite(folders);
    }
    startScan();
}

QSet<QString> MediaScannerManager::takeChangedFileFolders() {
    std::lock_guard guard(fileFoldersLock_);
    return std::exchange(changedFileFolders_, {});
}

QSet<QString> MediaScannerManager::foldersWithin(const QString& libraryFolder, const QSet<QString>& folders) {
    const QString prefix = FilePathPrefix::folderPrefix(libraryFolder);
    QSet<QString> inside;
    for (const QString& folder : folders) {
        if ((folder == libraryFolder || folder.startsWith(prefix)) && FolderWalker::isDirectory(folder)) {
            inside.insert(folder);
        }
    }
    return inside;
}

void MediaScannerManager::startFileCheck() {
    scanQueue_->async([this] {
        QSet<QString> changed;
        for (const QString& folder : getLibraryPaths()) {
            if (lastScanned(folder) && isFolderAvailable(folder)) {
                changed.unite(
                    LibraryFileCheck::foldersWithChangedFiles(LibraryFileCheck::storedFiles(db_, folder)));
            }
        }
        if (!changed.isEmpty()) {
            rescanFileFolders(changed);
        }
        HeapSettings::giveBackFreedMemory(); // the list of every stored file
    });
}

void MediaScannerManager::waitForScans() {
    scanQueue_->sync([] {});
}

void MediaScannerManager::clearLibrary() {
    // On the scanner's queue: a running scan finishes first. Every folder is walked whole and every
    // file read again, but a file still at its path keeps its row: the queue, playlists, history,
    // scripts and the remote all hold track ids, and none of them may point at nothing afterwards.
    scanQueue_->async([this] {
        db_.execute(QStringLiteral("UPDATE library_paths SET last_scanned = NULL"));
        rereadAll_ = true;
        performScan();
        rereadAll_ = false;
        (void)db_.performTransaction(&MediaScannerManager::renumberPlaylists);
        postLibraryDidUpdateOnMain();
    });
}

Status MediaScannerManager::renumberPlaylists(DatabaseManager::TransactionContext& context) {
    // Entries of files that are gone leave no hole: each list is numbered again in its order, from
    // its first position on.
    return context.execute(QStringLiteral(
        "UPDATE playlist_tracks SET position = n.position FROM (SELECT playlist_id, track_id, "
        "ROW_NUMBER() OVER (PARTITION BY playlist_id ORDER BY position) - 1 + MIN(position) OVER "
        "(PARTITION BY playlist_id) AS position FROM playlist_tracks) n WHERE "
        "playlist_tracks.playlist_id = n.playlist_id AND playlist_tracks.track_id = n.track_id AND "
        "playlist_tracks.position <> n.position"));
}

Status MediaScannerManager::clearLibrary(DatabaseManager::TransactionContext& context) {
    static const QStringList statements = {QStringLiteral("DELETE FROM playlist_tracks"),
                                           QStringLiteral("DELETE FROM tracks"),
                                           QStringLiteral("DELETE FROM albums"),
                                           QStringLiteral("DELETE FROM artists"),
                                           QStringLiteral("DELETE FROM genres"),
                                           QStringLiteral("DELETE FROM composers"),
                                           QStringLiteral("UPDATE library_paths SET last_scanned = NULL")};
    for (const QString& statement : statements) {
        if (Status done = context.manager.executeOnQueue(statement); !done) {
            return done;
        }
    }
    return {};
}

std::optional<AudioMetadata> MediaScannerManager::readMetadata(const QString& path) {
    return AudioMetadataReader::readMetadata(path);
}

std::optional<double> MediaScannerManager::lastScanned(const QString& path) {
    const DatabaseRows rows =
        db_.query(QStringLiteral("SELECT last_scanned FROM library_paths WHERE path = ?"), {path});
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const auto value = rows.first().value(QStringLiteral("last_scanned")).real();
    if (!value || *value <= 0) {
        return std::nullopt;
    }
    return value;
}

bool MediaScannerManager::isFolderAvailable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir() || !canList(path)) {
        return false;
    }
    // A bookmark that no longer matches the folder there: an empty mount point of an unmounted disk.
    if (options_.bookmarks) {
        const QByteArray bookmark = options_.bookmarks->loadBookmarkStore().value(path);
        if (!bookmark.isEmpty()) {
            const auto resolved = FolderBookmark::resolve(bookmark);
            if (!resolved || resolved->stale) {
                return false;
            }
        }
    }
    // An empty folder while the library holds tracks below it looks like a volume that is not there.
    if (QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString prefix = path + QLatin1Char('/');
        const DatabaseRows rows = db_.query(QStringLiteral("SELECT 1 AS present FROM tracks WHERE ") +
                                                FilePathPrefix::condition() + QStringLiteral(" LIMIT 1"),
                                            FilePathPrefix::params(prefix));
        return rows.isEmpty();
    }
    return true;
}

bool MediaScannerManager::anyFolderChanged(const QStringList& folders) {
    detected_.clear();
    const QSet<QString> fileFolders = takeChangedFileFolders();
    bool any = false;
    for (const QString& folder : folders) {
        if (!isFolderAvailable(folder)) {
            continue;
        }
        const auto since = lastScanned(folder);
        if (!since) {
            any = true;
            continue;
        }
        // Kept for the folder's scan, which would walk the same tree again otherwise.
        const double walkStart = nowSeconds();
        updatePathStatus(folder, LibraryPathStatus::ScanState::scanning(0, 0));
        QSet<QString> changed = detectChangedFolders(folder, *since);
        changed.unite(foldersWithin(folder, fileFolders));
        if (changed.isEmpty()) {
            updatePathStatus(folder, LibraryPathStatus::ScanState::complete(storedTrackCount(folder)));
        }
        any = any || !changed.isEmpty();
        detected_.insert(folder, {std::move(changed), walkStart});
    }
    return any;
}

void MediaScannerManager::performScan() {
    {
        std::lock_guard guard(scanLock_);
        if (isCurrentlyScanning_) {
            return;
        }
        isCurrentlyScanning_ = true;
    }
    refreshPathStatuses();
    const QStringList folders = getLibraryPaths();
    const double scanStart = nowSeconds();
    if (anyFolderChanged(folders)) {
        runChangedScan(folders, scanStart);
    } else {
        // Statuses of folders that are there but cannot be read yet.
        for (const QString& folder : folders) {
            if (QFileInfo::exists(folder) && !isFolderAvailable(folder)) {
                updatePathStatus(folder, LibraryPathStatus::ScanState::unavailable());
            }
        }
    }
    {
        std::lock_guard guard(scanLock_);
        isCurrentlyScanning_ = false;
    }
    // The readers' heaps hold the holes of every file's tags, and other threads take those heaps next.
    // Off the scanner's queue: trimming eight heaps held the scan's end up by 15-20 ms.
    DispatchQueue::global().async(HeapSettings::giveBackFreedMemory);
    updateProgress(QString(), false);
}

struct MediaScannerManager::FolderResult {
    bool scanned = false; // its count is published once its removed files are gone
    bool cleanUp = false;
    FolderCleanup cleanup;
};

void MediaScannerManager::runChangedScan(const QStringList& folders, double scanStart) {
    updateProgress(QStringLiteral("Preparing scan..."), true);
    entityCache_->fill(db_);
    // A folder walked whole writes most of its rows anew: the index is rebuilt once at the end. A rescan
    // of changed folders touches few rows, and the triggers keep the index up to date for less than a
    // rebuild of all of it.
    const bool rebuildIndex = std::any_of(folders.begin(), folders.end(), [this](const QString& folder) {
        return !lastScanned(folder) && isFolderAvailable(folder);
    });
    DeferredTrackIndexes deferredIndexes(db_);
    if (rebuildIndex) {
        db_.execute(QStringLiteral("DROP TRIGGER IF EXISTS tracks_ai"));
        db_.execute(QStringLiteral("DROP TRIGGER IF EXISTS tracks_au"));
        // A first import writes every row anew: its indexes are built once at the end.
        (void)deferredIndexes.dropForEmptyLibrary();
    }
    std::optional<BulkWriteSession> bulkWrites(std::in_place, db_, rebuildIndex);
    CleanupMap cleanup;
    QStringList countAfterCleanup;
    // One set of reader threads for the whole scan, every folder's files fed to it from one queue. They
    // read faster than the database queue writes, so on a busy machine they give way to it.
    WorkerPool readers(WorkerPool::defaultThreads(), WorkerPool::Priority::belowNormal);
    for (const QString& folder : folders) {
        FolderResult result = scanLibraryFolder(folder, scanStart, rebuildIndex, readers);
        if (result.scanned && result.cleanUp) {
            countAfterCleanup.append(folder);
        }
        if (result.cleanUp && (result.cleanup.unstampedBelow || !result.cleanup.foldersToClean.isEmpty() ||
                               !result.cleanup.vanished.isEmpty())) {
            cleanup.insert(folder, result.cleanup);
        }
    }
    updateProgress(QStringLiteral("Cleaning up removed files..."), true);
    cleanUpRemovedFiles(folders, cleanup, scanStart);
    for (const QString& folder : std::as_const(countAfterCleanup)) {
        updatePathStatus(folder, LibraryPathStatus::ScanState::complete(storedTrackCount(folder)));
    }
    deferredIndexes.restore();
    if (rebuildIndex) {
        db_.execute(DatabaseSchema::insertTrigger());
        db_.execute(DatabaseSchema::updateTrigger());
        updateProgress(QStringLiteral("Building search index..."), true);
        db_.execute(QStringLiteral("INSERT OR IGNORE INTO tracks_fts(tracks_fts) VALUES('rebuild')"));
    }
    updateProgress(QStringLiteral("Updating library statistics..."), true);
    refreshLibraryStatistics();
    entityCache_->clear();
    bulkWrites.reset();
    options_.requestBackup();
    postLibraryDidUpdateOnMain();
}

QHash<QString, LibraryFileCheck::StoredFile>
MediaScannerManager::loadStoredFiles(const QString& libraryFolder,
                                     const std::optional<ChangedFolderTree>& tree) {
    // Only the rows the scan may look up: those below the folder, or a rescan's listed folders' own.
    const QString select = QStringLiteral("SELECT file_path, date_modified, file_size FROM tracks WHERE ") +
                           FilePathPrefix::condition();
    const QString direct =
        select + QStringLiteral(" AND instr(substr(CAST(file_path AS BLOB), ? + 1), X'2F') = 0");
    QHash<QString, LibraryFileCheck::StoredFile> stored;
    const auto keep = [&stored](const SqliteStatement& row) {
        const auto path = row.textAt(0);
        const auto date = row.realAt(1);
        if (path && date) {
            stored.insert(*path, {QString(), *date, row.integerAt(2).value_or(-1)});
        }
        return true;
    };
    db_.perform([&] {
        if (!tree) {
            (void)db_.forEachRowOnQueue(select, FilePathPrefix::params(libraryFolder + QLatin1Char('/')),
                                        keep);
            return;
        }
        for (const QString& folder : tree->toList) {
            const QString prefix = folder + QLatin1Char('/');
            const qsizetype prefixBytes = FilePathCodec::encode(prefix).size();
            (void)db_.forEachRowOnQueue(direct, FilePathPrefix::params(prefix) + DatabaseParams{prefixBytes},
                                        keep);
        }
    });
    return stored;
}

MediaScannerManager::FolderResult MediaScannerManager::scanLibraryFolder(const QString& path,
                                                                         double scanStart,
                                                                         bool searchTriggersDropped,
                                                                         WorkerPool& readers) {
    if (!isFolderAvailable(path)) {
        // Its tracks, its last_scanned and its clean-up are left alone.
        updatePathStatus(path, LibraryPathStatus::ScanState::unavailable());
        return {};
    }
    const QString name = QFileInfo(path).fileName();
    std::optional<QSet<QString>> changed;
    // The walk's start: a folder changed while it runs is newer than this and is seen next time.
    double walkStart = nowSeconds();
    if (const auto since = lastScanned(path)) {
        if (auto known = detected_.find(path); known != detected_.end()) {
            changed = std::move(known->changed);
            walkStart = known->walkStart;
        } else {
            changed = detectChangedFolders(path, *since);
        }
        if (changed->isEmpty()) {
            updatePathStatus(path, LibraryPathStatus::ScanState::complete(storedTrackCount(path)));
            return {};
        }
        const auto count = changed->size();
        updateProgress(QStringLiteral("Found %1 changed folder%2 in %3...")
                           .arg(count)
                           .arg(count == 1 ? QString() : QStringLiteral("s"), name),
                       true);
    } else {
        updateProgress(QStringLiteral("Scanning ") + name + QStringLiteral("..."), true);
    }
    updatePathStatus(path, LibraryPathStatus::ScanState::scanning(0, 0));
    std::optional<ChangedFolderTree> tree;
    if (changed) {
        tree = expandChangedFolders(*changed, getLibraryPaths());
    }
    const QHash<QString, LibraryFileCheck::StoredFile> stored = loadStoredFiles(path, tree);
    LibraryFolderScan::Context context{path,    name, isNetworkVolume(path), scanStart,
                                       &stored, {},   searchTriggersDropped, rereadAll_};
    context.covered = CueSheetScanner::collectCueCoveredFiles(
        path, tree ? std::optional<QStringList>(QStringList(tree->toList.begin(), tree->toList.end()))
                   : std::nullopt);
    LibraryFolderScan scan(
        trackDAO_, readers, std::move(context),
        {[this, path, name](std::int64_t processed) {
             updateProgress(QStringLiteral("Scanning %1: %2 files...").arg(name).arg(processed), true);
             updatePathStatus(path, LibraryPathStatus::ScanState::scanning(processed, 0));
         },
         [this] { postLibraryDidUpdateOnMain(); },
         // Later batches look the names up in the tables again.
         [this] { entityCache_->clear(); }});
    FolderResult result;
    if (tree) {
        const QStringList unlisted = scanFolders(tree->toList, scan);
        result.cleanup.foldersToClean = tree->toList;
        result.cleanup.vanished = tree->vanished;
        for (const QString& folder : unlisted) {
            result.cleanup.foldersToClean.remove(
                folder); // unreadable now: its files are not known to be gone
        }
    } else {
        // Nothing stored below it, or everything read again: each file's time and size are the readers'.
        walkWholeFolder(path, scan, stored.isEmpty() || rereadAll_);
        result.cleanup.unstampedBelow = rereadAll_;
    }
    scan.finish();
    filesRead_ += scan.filesRead();
    // A batch that did not reach the file leaves files unstamped: no clean-up, and the next scan tries again.
    result.cleanUp = (changed.has_value() || rereadAll_) && !scan.writeError();
    if (!scan.writeError()) {
        db_.execute(QStringLiteral("UPDATE library_paths SET last_scanned = ? WHERE path = ?"),
                    {walkStart, path});
    }
    result.scanned = true;
    if (!result.cleanUp) {
        updatePathStatus(path, LibraryPathStatus::ScanState::complete(storedTrackCount(path)));
    }
    return result;
}

void MediaScannerManager::walkWholeFolder(const QString& path, LibraryFolderScan& scan, bool unstamped) {
    const auto take = [&scan](const FolderWalker::Entry& entry) {
        if (entry.kind == FolderWalker::Kind::file) {
            scan.take(entry.path, entry.modified, entry.size);
        }
    };
    unstamped ? FolderWalker::walkUnstamped(path, isTakenName, take)
              : FolderWalker::walk(path, isTakenName, take);
}

QStringList MediaScannerManager::scanFolders(const QSet<QString>& changedFolders, LibraryFolderScan& scan) {
    const std::vector<QString> folders(changedFolders.begin(), changedFolders.end());
    const auto listings = FolderWalker::listEach(folders, isTakenName);
    QStringList unlisted;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!listings[i]) {
            unlisted.append(folders[i]);
            continue;
        }
        // A write killed between copy and rename leaves its hidden copy, which nothing else removes.
        SafeFileReplacement::removeLeftovers(folders[i]);
        for (const FolderWalker::Entry& entry : *listings[i]) {
            if (entry.kind == FolderWalker::Kind::file) {
                scan.take(entry.path, entry.modified, entry.size);
            }
        }
    }
    return unlisted;
}

QSet<QString> MediaScannerManager::detectChangedFolders(const QString& folder, double since) {
    QSet<QString> changed;
    if (!canList(folder)) {
        return changed;
    }
    if (const auto modified = FolderWalker::modificationTime(folder); modified && *modified > since) {
        changed.insert(folder);
    }
    for (const FolderWalker::Entry& entry : FolderWalker::foldersBelow(folder)) {
        if (entry.kind == FolderWalker::Kind::directory && !entry.isLink && entry.modified > since) {
            changed.insert(entry.path);
        }
    }
    return changed;
}

ChangedFolderTree MediaScannerManager::expandChangedFolders(const QSet<QString>& changed,
                                                            const QStringList& libraryFolders) {
    ChangedFolderTree tree;
    tree.toList = changed;
    const QHash<QString, QSet<QString>> storedNames = storedSubfolderNames(changed);
    const std::vector<QString> folders(changed.begin(), changed.end());
    const auto listings = FolderWalker::listEach(folders, noFiles);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const QString& folder = folders[i];
        const auto& entries = listings[i];
        if (!entries) {
            continue; // unreadable now: nothing below it is known to be new or gone
        }
        const QSet<QString> stored = storedNames.value(folder);
        QSet<QString> present;
        for (const FolderWalker::Entry& entry : *entries) {
            if (entry.kind != FolderWalker::Kind::directory || entry.isLink) {
                continue;
            }
            present.insert(entry.name);
            // Moved in with its old dates: no date says it changed, but the library knows nothing of it.
            if (!stored.contains(entry.name)) {
                tree.toList.insert(entry.path);
                FolderWalker::walk(entry.path, noFiles, [&](const FolderWalker::Entry& inner) {
                    if (inner.kind == FolderWalker::Kind::directory && !inner.isLink) {
                        tree.toList.insert(inner.path);
                    }
                });
            }
        }
        for (const QString& name : stored) {
            const QString gone = folder + QLatin1Char('/') + name;
            const bool holdsLibraryFolder =
                std::any_of(libraryFolders.begin(), libraryFolders.end(), [&](const QString& library) {
                    return library == gone || isInside(library, gone);
                });
            if (!present.contains(name) && !holdsLibraryFolder && !FolderWalker::isDirectory(gone)) {
                tree.vanished.append(gone);
            }
        }
    }
    return tree;
}

QHash<QString, QSet<QString>> MediaScannerManager::storedSubfolderNames(const QSet<QString>& folders) {
    // Bytes, not characters: a name that is not UTF-8 is stored with its own bytes.
    const QString sql =
        QStringLiteral(
            "SELECT DISTINCT CAST(substr(b, ? + 1, instr(substr(b, ? + 1), X'2F') - 1) AS TEXT) AS child"
            " FROM (SELECT CAST(file_path AS BLOB) AS b FROM tracks WHERE ") +
        FilePathPrefix::condition() + QStringLiteral(") WHERE instr(substr(b, ? + 1), X'2F') > 0");
    QHash<QString, QSet<QString>> names;
    // One block for all: a rescan asks this of hundreds of folders.
    db_.perform([&] {
        for (const QString& folder : folders) {
            const QString prefix = folder + QLatin1Char('/');
            const qsizetype prefixBytes = FilePathCodec::encode(prefix).size();
            const DatabaseParams params = DatabaseParams{prefixBytes, prefixBytes} +
                                          FilePathPrefix::params(prefix) + DatabaseParams{prefixBytes};
            QSet<QString>& children = names[folder];
            (void)db_.forEachRowOnQueue(sql, params, [&children](const SqliteStatement& row) {
                if (auto name = row.textAt(0)) {
                    children.insert(*name);
                }
                return true;
            });
        }
    });
    return names;
}

void MediaScannerManager::cleanUpRemovedFiles(const QStringList& folders, const CleanupMap& cleanup,
                                              double scanStart) {
    // Direct children only: after the prefix, no further "/" (a CUE sub-track's "#trackNN" has none).
    const QString direct = QStringLiteral("DELETE FROM tracks WHERE ") + FilePathPrefix::condition() +
                           QStringLiteral(" AND instr(substr(CAST(file_path AS BLOB), ? + 1), X'2F') = 0"
                                          " AND (last_scan_time IS NULL OR last_scan_time < ?)");
    const QString below = QStringLiteral("DELETE FROM tracks WHERE ") + FilePathPrefix::condition();
    const QString unstamped = below + QStringLiteral(" AND (last_scan_time IS NULL OR last_scan_time < ?)");
    for (const QString& folder : folders) {
        const auto entry = cleanup.constFind(folder);
        // Checked again: a folder that went away during the scan is unmounted, not emptied.
        if (entry == cleanup.constEnd() || !isFolderAvailable(folder)) {
            continue;
        }
        QStringList gone;
        for (const QString& folder : entry->vanished) {
            if (!FolderWalker::isDirectory(folder)) {
                gone.append(folder);
            }
        }
        // One block: a rescan cleans hundreds of folders, and a wait on the queue for each costs more
        // than its statement.
        db_.perform([&] {
            for (const QString& changed : entry->foldersToClean) {
                const QString prefix = changed + QLatin1Char('/');
                const qsizetype prefixBytes = FilePathCodec::encode(prefix).size();
                (void)db_.executeOnQueue(direct, FilePathPrefix::params(prefix) +
                                                     DatabaseParams{prefixBytes, scanStart});
            }
            for (const QString& folder : gone) {
                (void)db_.executeOnQueue(below, FilePathPrefix::params(folder + QLatin1Char('/')));
            }
            if (entry->unstampedBelow) {
                (void)db_.executeOnQueue(unstamped, FilePathPrefix::params(folder + QLatin1Char('/')) +
                                                        DatabaseParams{scanStart});
            }
        });
    }
}

void MediaScannerManager::refreshLibraryStatistics() {
    static const QStringList statements = {
        QStringLiteral(
            "UPDATE artists SET\n"
            "album_count = (SELECT COUNT(DISTINCT album_id) FROM tracks WHERE artist_id = artists.id),\n"
            "track_count = (SELECT COUNT(*) FROM tracks WHERE artist_id = artists.id)"),
        QStringLiteral(
            "UPDATE albums SET\n"
            "track_count = (SELECT COUNT(*) FROM tracks WHERE album_id = albums.id),\n"
            "total_duration = (SELECT COALESCE(SUM(duration), 0) FROM tracks WHERE album_id = albums.id)"),
        QStringLiteral(
            "UPDATE genres SET\ntrack_count = (SELECT COUNT(*) FROM tracks WHERE genre_id = genres.id)"),
        QStringLiteral("UPDATE composers SET\ntrack_count = (SELECT COUNT(*) FROM tracks WHERE composer_id = "
                       "composers.id)"),
        QStringLiteral("DELETE FROM artists WHERE track_count = 0"),
        QStringLiteral("DELETE FROM albums WHERE track_count = 0"),
        QStringLiteral("DELETE FROM genres WHERE track_count = 0"),
        QStringLiteral("DELETE FROM composers WHERE track_count = 0")};
    // One block: the counts and deletions land together, and no other thread's statement runs inside.
    (void)db_.performTransaction([](DatabaseManager::TransactionContext& context) {
        for (const QString& statement : statements) {
            (void)context.execute(statement); // a failing statement does not stop the others
        }
        return Status::success();
    });
}
