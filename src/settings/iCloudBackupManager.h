#pragma once

#include "shared/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DatabaseManager;
class DispatchQueue;
class Preferences;

// One backup file in the cloud folder.
struct BackupInfo {
    QString url; // the file's path; also its identity
    QDateTime date;
    std::int64_t size = 0;
    // The library as it was before the last restore, kept beside the library until the next one.
    bool isPreRestoreLibrary = false;
    // Written by a newer version of the program: listed so that the user sees it, never restored.
    bool madeByNewerVersion = false;
    bool operator==(const BackupInfo& other) const { return url == other.url; }
};

// Copies of the library database in the cloud folder (the "cloudBackupFolder" preference, by default
// $XDG_DATA_HOME/Velmora/CloudContainer), under Documents/DatabaseBackups, the three newest kept.
// Backups are made with SQLite's online backup into a temporary file, checked, then renamed into place,
// so a backup taken while the library is being written is still one committed state.
class iCloudBackupManager {
public:
    static inline const QString folderPreferenceKey = QStringLiteral("cloudBackupFolder");
    static inline const QString safetyCopyName = QStringLiteral("pre-restore-backup.sqlite");
    static constexpr std::int64_t maxBackups = 3;
    static inline const QString backupFolder = QStringLiteral("DatabaseBackups");

    using Clock = std::function<QDateTime()>;

    static iCloudBackupManager& shared();
    iCloudBackupManager(DatabaseManager& db, Preferences& preferences, Clock clock = {});
    ~iCloudBackupManager();

    // The cloud folder exists or can be created.
    bool isICloudAvailable() const;
    using Completion = std::function<void(const Result<QString>&)>;
    // Queues one backup on "com.velmora.icloudbackup" and returns at once; the completion, when
    // given, gets the new file's path or the reason on the main thread.
    void performBackup(Completion completion = {});
    // The backup itself, on the calling thread; the path of the new file.
    Result<QString> createBackup();
    QList<BackupInfo> listBackups() const;
    // The safety copy of the last restore, when there is one.
    std::optional<BackupInfo> preRestoreLibrary() const;
    // The date of the newest backup this program made in the folder, read from the files themselves.
    std::optional<QDateTime> lastBackupDate() const;
    // Puts the chosen backup in place of the library once a copy of it has been checked to be a library
    // this program can open; the previous library is kept as the safety copy, and on any failure the
    // previous library stays open (or is put back) and the safety copy of an earlier restore stays.
    Status restoreBackup(const BackupInfo& backup);
    // The backup folder, created when missing; nothing when the cloud folder cannot be made.
    std::optional<QString> backupFolderURL() const;
    // Where backups go, without creating anything.
    QString backupFolderPath() const;
    void pruneOldBackups(const QString& folder) const;
    // Waits for queued backups (not from the backup queue).
    void waitForBackups();

private:
    QString containerPath() const;
    QString safetyCopyPath() const;
    Status putInPlace(const QString& incoming);

    DatabaseManager& db_;
    Preferences& preferences_;
    Clock clock_;
    std::unique_ptr<DispatchQueue> queue_;
};
