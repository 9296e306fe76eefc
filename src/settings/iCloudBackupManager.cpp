#include "settings/iCloudBackupManager.h"

#include "database/DatabaseManager.h"
#include "shared/DispatchQueue.h"
#include "shared/Paths.h"
#include "shared/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBackup, "velmora.backup")

namespace {

const QString kBackupPrefix = QStringLiteral("Velmora_");

QFileInfoList sqliteFiles(const QString& folder) {
    QFileInfoList files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QStringLiteral("sqlite")) {
            files.append(entry);
        }
    }
    // Newest first; equal dates fall back to the name, whose time stamp grows with every backup.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime da = a.lastModified(), db = b.lastModified();
        if (da != db) {
            return da > db;
        }
        return a.fileName() > b.fileName();
    });
    return files;
}

} // namespace

iCloudBackupManager& iCloudBackupManager::shared() {
    static iCloudBackupManager* instance =
        new iCloudBackupManager(DatabaseManager::shared(), Preferences::standard());
    return *instance;
}

iCloudBackupManager::iCloudBackupManager(DatabaseManager& db, Preferences& preferences, Clock clock)
    : db_(db), preferences_(preferences), clock_(std::move(clock)),
      queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.icloudbackup"))) {
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTime(); };
    }
}

iCloudBackupManager::~iCloudBackupManager() {
    queue_.reset();
}

QString iCloudBackupManager::containerPath() const {
    const QString chosen = preferences_.stringValue(folderPreferenceKey).value_or(QString());
    if (!chosen.isEmpty()) {
        return chosen;
    }
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("CloudContainer"));
}

bool iCloudBackupManager::isICloudAvailable() const {
    return QDir().mkpath(containerPath());
}

std::optional<QString> iCloudBackupManager::backupFolderURL() const {
    const QString folder = QDir(containerPath()).filePath(QStringLiteral("Documents/") + backupFolder);
    if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    return folder;
}

void iCloudBackupManager::performBackup(Completion completion) {
    queue_->async([this, completion = std::move(completion)] {
        Result<QString> made = createBackup();
        if (!made) {
            qCInfo(lcBackup).noquote() << "No backup made:" << made.errorMessage();
        }
        if (completion) {
            DispatchQueue::main().async([completion, made] { completion(made); });
        }
    });
}

void iCloudBackupManager::waitForBackups() {
    queue_->sync([] {});
}

Result<QString> iCloudBackupManager::createBackup() {
    const auto folder = backupFolderURL();
    if (!folder) {
        return Error{QStringLiteral("The cloud folder cannot be created.")};
    }
    if (!QFileInfo::exists(db_.filePath())) {
        return Error{QStringLiteral("There is no library file to back up.")};
    }
    const DatabaseRows rows = db_.query(QStringLiteral("SELECT COUNT(*) as cnt FROM tracks"));
    if (rows.isEmpty() || rows.first().value(QStringLiteral("cnt")).integer().value_or(0) < 1) {
        return Error{QStringLiteral("An empty library is not backed up.")};
    }
    const QString name =
        kBackupPrefix + clock_().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral(".sqlite");
    const QString target = QDir(*folder).filePath(name);
    if (QFileInfo::exists(target)) {
        return Error{QStringLiteral("A backup of this second already exists.")};
    }
    // Hidden and without the .sqlite extension, so a half-written copy is never listed or pruned.
    const QString partial = QDir(*folder).filePath(QStringLiteral(".") + name + QStringLiteral(".partial"));
    QFile::remove(partial);
    Status copied = db_.backupTo(partial);
    if (copied) {
        copied = DatabaseManager::validateLibraryFile(partial);
    }
    if (!copied || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        return Error{
            QStringLiteral("The backup could not be written: %1")
                .arg(copied ? QStringLiteral("the file could not be renamed") : copied.errorMessage())};
    }
    pruneOldBackups(*folder);
    return target;
}

void iCloudBackupManager::pruneOldBackups(const QString& folder) const {
    QFileInfoList backups = sqliteFiles(folder);
    backups.erase(
        std::remove_if(backups.begin(), backups.end(),
                       [](const QFileInfo& file) { return !file.fileName().startsWith(kBackupPrefix); }),
        backups.end());
    for (qsizetype i = maxBackups; i < backups.size(); ++i) {
        QFile::remove(backups[i].filePath()); // a file that cannot be removed is skipped
    }
}

QList<BackupInfo> iCloudBackupManager::listBackups() const {
    QList<BackupInfo> backups;
    const auto folder = backupFolderURL();
    if (!folder) {
        return backups;
    }
    for (const QFileInfo& file : sqliteFiles(*folder)) {
        const QDateTime date = file.lastModified();
        backups.append({file.filePath(), date.isValid() ? date : QDateTime::fromMSecsSinceEpoch(0),
                        static_cast<std::int64_t>(file.size())});
    }
    return backups;
}

Status iCloudBackupManager::restoreBackup(const BackupInfo& backup) {
    if (Status valid = DatabaseManager::validateLibraryFile(backup.url); !valid) {
        return Status::failure(
            QStringLiteral("The backup cannot be restored: %1.").arg(valid.errorMessage()));
    }
    const QDir support(QFileInfo(db_.filePath()).absolutePath());
    const QString safety = support.filePath(safetyCopyName);
    const QString safetyPartial = safety + QStringLiteral(".partial");
    QFile::remove(safetyPartial);
    // The safety copy is a consistent copy of the live library, made before anything is replaced.
    if (Status saved = db_.backupTo(safetyPartial); !saved) {
        QFile::remove(safetyPartial);
        return Status::failure(
            QStringLiteral("The current library could not be saved first: %1").arg(saved.errorMessage()));
    }
    QFile::remove(safety);
    if (!QFile::rename(safetyPartial, safety)) {
        QFile::remove(safetyPartial);
        return Status::failure(QStringLiteral("The current library could not be saved first."));
    }
    // Copied beside the live file first, so the swap is one rename on the same file system.
    const QString incoming = db_.filePath() + QStringLiteral(".restoring");
    QFile::remove(incoming);
    if (!QFile::copy(backup.url, incoming)) {
        return Status::failure(QStringLiteral("The backup could not be copied."));
    }
    if (Status replaced = db_.replaceDatabaseFile(incoming, safety); !replaced) {
        QFile::remove(incoming);
        return Status::failure(
            QStringLiteral("The backup could not be restored: %1.").arg(replaced.errorMessage()));
    }
    return {};
}
