#pragma once

#include "database/AlbumDAO.h"
#include "database/ArtistDAO.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "library/LibraryFileCheck.h"
#include "library/LibraryPathStatus.h"
#include "models/AudioMetadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;
class FileSystemMonitor;
class LibraryFolderScan;
class QTimer;
class ScannerEntityCache;
class SecurityBookmarkManager;
class WorkerPool;

// The folders a rescan lists, and the sub-folders whose tracks are gone with them.
struct ChangedFolderTree {
    QSet<QString> toList; // the changed folders and every folder below a sub-folder the library lacks
    QStringList vanished; // sub-folders of changed folders that hold tracks but no longer exist
};

// Keeps the list of library folders and turns their audio files into library tracks. Scans run one
// after another on the serial queue "com.velmora.scanner"; the published state changes only on the
// main thread. Folder additions and removals are made on the main thread.
class MediaScannerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanningPublished READ isScanningPublished NOTIFY scanningChanged)
    Q_PROPERTY(QString scanProgress READ scanProgress NOTIFY scanProgressChanged)

public:
    using VolumeClassifier = std::function<std::optional<bool>(const QString& path)>;
    struct Options {
        // Asked at the end of every scan that wrote something; the shared backup manager when unset.
        std::function<void()> requestBackup;
        // Whether a folder lies on a network volume; statfs when unset.
        VolumeClassifier volumeClassifier;
        // Where folder bookmarks are kept; none leaves bookmarks alone.
        SecurityBookmarkManager* bookmarks = nullptr;
        // Scan, and watch the library folders, from creation on.
        bool scanAtCreation = true;
    };

    static inline const QString addFolderPrompt = QStringLiteral("Add Music Folder");
    static inline const QString addFolderMessage =
        QStringLiteral("Select folders containing your music collection");
    static constexpr double networkPollSeconds = 300.0;

    // Over the shared database, bookmarks and backup manager; created on first use on the main thread.
    static MediaScannerManager& shared();
    MediaScannerManager(DatabaseManager& db, Options options);
    ~MediaScannerManager() override;

    void addLibraryPath(const QString& path, bool startScan = true);
    void removeLibraryPath(const QString& path);
    // The add-folder panel's completion: every chosen folder is added, then one scan starts.
    void addSelectedFolders(const QStringList& folders);
    QStringList getLibraryPaths();
    bool isLibraryEmpty();
    // The same question of a library, for a caller that asks from another thread.
    static bool isLibraryEmpty(DatabaseManager& db);
    DatabaseManager& database() const { return db_; }

    void startScan();
    // A scan that also rescans these folders, whose files changed without the folders' own dates
    // changing (a tag edited in place); folders outside the library are passed over.
    void rescanFileFolders(const QSet<QString>& folders);
    // Compares every library file with its stored time and size, off the main thread, and rescans the
    // folders of those that differ. Run once after the start.
    void startFileCheck();
    // Audio files whose tags the scans so far have read.
    std::int64_t filesRead() const { return filesRead_; }
    // The scan itself; only on the scanner's queue.
    void performScan();
    // After any running scan, on the scanner's queue: walks every folder whole and reads every file
    // again. Files still at their paths keep their ids; those that are gone leave the library.
    void clearLibrary();
    // The clear-library statements inside a caller's transaction.
    static Status clearLibrary(DatabaseManager::TransactionContext& context);
    // Numbers every playlist's entries again without gaps, in their order.
    static Status renumberPlaylists(DatabaseManager::TransactionContext& context);

    static QSet<QString> detectChangedFolders(const QString& folder, double since);
    // Adds to the changed folders every sub-folder the library has no track under (moved in with old
    // dates) with its whole tree, and names the sub-folders that hold tracks but are gone.
    ChangedFolderTree expandChangedFolders(const QSet<QString>& changed, const QStringList& libraryFolders);
    bool isNetworkVolume(const QString& path) const;
    void startNetworkPolling();
    void refreshPathStatuses();
    void refreshLibraryStatistics();
    static std::optional<AudioMetadata> readMetadata(const QString& path);

    bool isScanningPublished() const { return isScanningPublished_; }
    QString scanProgress() const { return scanProgress_; }
    QList<LibraryPathStatus> pathStatuses() const { return pathStatuses_; }
    bool hasNetworkPollTimer() const { return networkPollTimer_ != nullptr; }
    double networkPollInterval() const;
    DispatchQueue& scanQueue() { return *scanQueue_; }
    // Waits for every queued scan (not from the scan queue).
    void waitForScans();

signals:
    void scanningChanged(bool scanning);
    void scanProgressChanged(const QString& text);
    void pathStatusesChanged();

private:
    struct FolderCleanup {
        QSet<QString> foldersToClean; // their direct files that the scan did not stamp are gone
        QStringList vanished;         // every track below them is gone
        bool unstampedBelow = false;  // a full rescan's walk: every track below it left unstamped is gone
    };
    using CleanupMap = QHash<QString, FolderCleanup>;
    struct FolderResult;

    void watchThenScan();
    void updateProgress(const QString& text, bool scanning);
    void updatePathStatus(const QString& path, const LibraryPathStatus::ScanState& state);
    bool anyFolderChanged(const QStringList& folders);
    std::optional<double> lastScanned(const QString& path);
    bool isFolderAvailable(const QString& path);
    void runChangedScan(const QStringList& folders, double scanStart);
    FolderResult scanLibraryFolder(const QString& path, double scanStart, bool searchTriggersDropped,
                                   WorkerPool& readers);
    QStringList scanFolders(const QSet<QString>& changedFolders, LibraryFolderScan& scan);
    void walkWholeFolder(const QString& path, LibraryFolderScan& scan, bool unstamped);
    // Per folder, the names of its sub-folders that hold tracks.
    QHash<QString, QSet<QString>> storedSubfolderNames(const QSet<QString>& folders);
    void cleanUpRemovedFiles(const QStringList& folders, const CleanupMap& cleanup, double scanStart);
    QHash<QString, LibraryFileCheck::StoredFile>
    loadStoredFiles(const QString& libraryFolder, const std::optional<ChangedFolderTree>& tree);
    QSet<QString> takeChangedFileFolders();
    static QSet<QString> foldersWithin(const QString& libraryFolder, const QSet<QString>& folders);
    void restartWatchAndPoll();
    // Library folders stored by a relative path or through a link become absolute and canonical.
    void canonicalizeStoredFolders();
    void postLibraryDidUpdateOnMain();
    // The library's tracks below the folder: what its row reports as found.
    std::int64_t storedTrackCount(const QString& folder);

    DatabaseManager& db_;
    Options options_;
    std::shared_ptr<ScannerEntityCache> entityCache_;
    TrackDAO trackDAO_;
    AlbumDAO albumDAO_;
    ArtistDAO artistDAO_;
    std::unique_ptr<FileSystemMonitor> fileSystemMonitor_; // main thread
    std::unique_ptr<QTimer> networkPollTimer_;             // main thread
    // What the check before a scan found per folder scanned before; only on the scan queue.
    struct DetectedChanges {
        QSet<QString> changed;
        double walkStart = 0;
    };
    QHash<QString, DetectedChanges> detected_;
    bool rereadAll_ = false;     // during a full rescan; only on the scan queue
    std::mutex fileFoldersLock_; // guards changedFileFolders_ only
    QSet<QString> changedFileFolders_;
    std::atomic<std::int64_t> filesRead_ = 0;
    std::mutex scanLock_; // guards isCurrentlyScanning_ only
    bool isCurrentlyScanning_ = false;
    // Published, main thread only.
    bool isScanningPublished_ = false;
    QString scanProgress_;
    QList<LibraryPathStatus> pathStatuses_;
    // Last: its destructor drains the queued scans while everything above still exists.
    std::unique_ptr<DispatchQueue> scanQueue_;
};
