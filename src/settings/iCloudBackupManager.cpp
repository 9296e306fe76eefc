/*
 * Copies the library database into dated files in a backup folder, lists and prunes them, and puts
 * a chosen one back in place of the live library. performBackup runs createBackup on queue_ and
 * reports on the main thread, whereas restoreBackup does its work on the calling thread. Both
 * write to a temporary name, check that copy and only then rename or swap it in, so an interrupted
 * run does not leave a half-written file under a final name. A restore also keeps the previous
 * library as a safety copy beside the live file, which preRestoreLibrary offers for going back.
 */
#include "settings/iCloudBackupManager.h"

#include "database/DatabaseManager.h"
#include "database/DatabaseSchema.h"
#include "database/LibrarySchemaCheck.h"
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

// Marks the files this class made. Pruning, lastBackupDate and the cleaning of leftovers all match
// on it, so after a change existing backups would no longer be pruned or counted.
const QString kBackupPrefix = QStringLiteral("Velmora_");

BackupInfo infoOf(const QFileInfo& file) {
    const QDateTime date = file.lastModified();
    // A file without a readable date gets the epoch, so the date in BackupInfo is always valid.
    BackupInfo info{file.filePath(), date.isValid() ? date : QDateTime::fromMSecsSinceEpoch(0),
                    static_cast<std::int64_t>(file.size())};
    const std::optional<std::int64_t> version = LibrarySchemaCheck::storedVersion(file.filePath());
    // A file whose version cannot be read is not marked as newer; whether it is usable at all is
    // checked when it is restored.
    info.madeByNewerVersion = version && *version > DatabaseSchema::currentVersion;
    return info;
}

// Copies a killed backup left half-written: never valid, and as large as the library.
void removeInterruptedBackups(const QString& folder) {
    const QDir dir(folder);
    // The last asterisk also catches companion files whose names continue after ".partial".
    // QDir::Hidden is needed because the names start with a dot.
    const QStringList leftovers =
        dir.entryList({QStringLiteral(".") + kBackupPrefix + QStringLiteral("*.sqlite.partial*")},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        if (!QFile::remove(dir.filePath(name))) {
            qCInfo(lcBackup).noquote() << "A half-written backup could not be removed:" << name;
        }
    }
}

QFileInfoList sqliteFiles(const QString& folder) {
    QFileInfoList files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // suffix() is the part after the last dot, so a name ending in ".sqlite.partial" has the
        // suffix "partial" and is left out. The prefix is not tested here; callers that want only
        // this class's own files filter for it.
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
    // A caller can pass its own clock to fix the time in the file names; an empty one means the
    // system's local time.
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTime(); };
    }
}

iCloudBackupManager::~iCloudBackupManager() {
    // Released ahead of the other members, because queued backups capture this and use db_,
    // preferences_ and clock_.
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
    // Asking has a side effect: the folder is created when it is missing. The answer is false only
    // if that fails.
    return QDir().mkpath(containerPath());
}

QString iCloudBackupManager::backupFolderPath() const {
    return QDir(containerPath()).filePath(QStringLiteral("Documents/") + backupFolder);
}

// Creates the folder and gives nothing if that is impossible. Code that only wants to look, such
// as lastBackupDate, takes backupFolderPath and creates nothing.
std::optional<QString> iCloudBackupManager::backupFolderURL() const {
    const QString folder = backupFolderPath();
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
    // The empty block gets its turn only after the backups queued before it, so returning from
    // sync means they are done. Their completions may still be waiting on the main thread.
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
    // A failed query that gives no rows ends here as well. Without this check, copies of an empty
    // library could push the useful backups out through pruning.
    if (rows.isEmpty() || rows.first().value(QStringLiteral("cnt")).integer().value_or(0) < 1) {
        return Error{QStringLiteral("An empty library is not backed up.")};
    }
    // The fields have fixed widths and run from year to second, so sorting by name is sorting by
    // time, which sqliteFiles relies on when two dates are equal.
    const QString name =
        kBackupPrefix + clock_().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral(".sqlite");
    const QString target = QDir(*folder).filePath(name);
    if (QFileInfo::exists(target)) {
        return Error{QStringLiteral("A backup of this second already exists.")};
    }
    // Has to come before this run's own partial file is made, since that name matches the same
    // pattern.
    removeInterruptedBackups(*folder);
    // Hidden and without the .sqlite extension, so a half-written copy is never listed or pruned.
    const QString partial = QDir(*folder).filePath(QStringLiteral(".") + name + QStringLiteral(".partial"));
    Status copied = db_.backupTo(partial);
    if (copied) {
        // Checked while it still has its hidden name, so a copy that fails is deleted without ever
        // being listed as a backup.
        copied = DatabaseManager::validateLibraryFile(partial);
    }
    if (!copied || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        return Error{
            QStringLiteral("The backup could not be written: %1")
                .arg(copied ? QStringLiteral("the file could not be renamed") : copied.errorMessage())};
    }
    // Reached only once the new backup has its final name; a failed run deletes no older one.
    pruneOldBackups(*folder);
    return target;
}

void iCloudBackupManager::pruneOldBackups(const QString& folder) const {
    QFileInfoList backups = sqliteFiles(folder);
    // Other .sqlite files in the folder neither count towards the limit nor get deleted. remove_if
    // keeps the order of the rest, so the list is still newest first.
    backups.erase(
        std::remove_if(backups.begin(), backups.end(),
                       [](const QFileInfo& file) { return !file.fileName().startsWith(kBackupPrefix); }),
        backups.end());
    // The first maxBackups entries are the newest and stay. With a limit of 3 and five files,
    // indexes 3 and 4, the two oldest, would go.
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
        backups.append(infoOf(file));
    }
    return backups;
}

// Lies beside the live library and not in the backup folder, so its partial file can be renamed to
// it within one directory.
QString iCloudBackupManager::safetyCopyPath() const {
    return QDir(QFileInfo(db_.filePath()).absolutePath()).filePath(safetyCopyName);
}

std::optional<BackupInfo> iCloudBackupManager::preRestoreLibrary() const {
    const QFileInfo file(safetyCopyPath());
    if (!file.isFile()) {
        return std::nullopt;
    }
    BackupInfo info = infoOf(file);
    info.isPreRestoreLibrary = true;
    return info;
}

std::optional<QDateTime> iCloudBackupManager::lastBackupDate() const {
    // The list is newest first, so the first match is the answer. Files without the prefix are
    // passed over, as they were not made by a backup here.
    for (const QFileInfo& file : sqliteFiles(backupFolderPath())) {
        if (file.fileName().startsWith(kBackupPrefix) && file.lastModified().isValid()) {
            return file.lastModified();
        }
    }
    return std::nullopt;
}

// Copies the chosen file, checks the copy and hands it to putInPlace. Because the copy comes
// first, the safety copy itself can be restored: replacing it later no longer touches what is
// being read.
Status iCloudBackupManager::restoreBackup(const BackupInfo& backup) {
    const QString name = QFileInfo(backup.url).fileName();
    const auto refused = [&name](const QString& reason) {
        return Status::failure(
            QStringLiteral("The backup cannot be restored: \u201c%1\u201d %2.").arg(name, reason));
    };
    if (!QFileInfo(backup.url).isFile()) {
        return refused(LibrarySchemaCheck::describe(LibrarySchemaCheck::Verdict::missing));
    }
    // Copied beside the live file first, so the swap is one rename on the same file system, and the
    // copy is what is checked: a synced folder may change the original meanwhile.
    const QString incoming = db_.filePath() + QStringLiteral(".restoring");
    // QFile::copy does not overwrite, so a file left by an interrupted restore would make every
    // later one fail.
    QFile::remove(incoming);
    if (!QFile::copy(backup.url, incoming)) {
        QFile::remove(incoming);
        return Status::failure(QStringLiteral("The backup could not be copied."));
    }
    if (const auto verdict = LibrarySchemaCheck::check(incoming);
        verdict != LibrarySchemaCheck::Verdict::usable) {
        QFile::remove(incoming);
        return refused(LibrarySchemaCheck::describe(verdict));
    }
    const Status placed = putInPlace(incoming);
    // Clears the temporary file after a failure; if it has already been moved away, remove just
    // returns false.
    QFile::remove(incoming);
    return placed;
}

// The safety copy is made as a partial file and replaces that of an earlier restore only once the new
// library is open, so a failed restore keeps the earlier one offered.
Status iCloudBackupManager::putInPlace(const QString& incoming) {
    const QString safety = safetyCopyPath();
    const QString safetyPartial = safety + QStringLiteral(".partial");
    QFile::remove(safetyPartial);
    // A consistent copy of the live library, made before anything is replaced.
    if (Status saved = db_.backupTo(safetyPartial); !saved) {
        QFile::remove(safetyPartial);
        return Status::failure(
            QStringLiteral("The current library could not be saved first: %1").arg(saved.errorMessage()));
    }
    const Status replaced = db_.replaceDatabaseFile(incoming, safetyPartial);
    // When the previous library could not be put back, the partial copy is the only one left.
    const bool keepCopy =
        replaced || LibrarySchemaCheck::check(db_.filePath()) != LibrarySchemaCheck::Verdict::usable;
    if (keepCopy) {
        // QFile::rename does not replace an existing file, so the earlier safety copy has to go
        // first.
        QFile::remove(safety);
        if (!QFile::rename(safetyPartial, safety)) {
            qCWarning(lcBackup).noquote() << "The library before the restore is kept as" << safetyPartial;
        }
    } else {
        QFile::remove(safetyPartial);
    }
    if (!replaced) {
        QString message =
            QStringLiteral("The backup could not be restored: %1.").arg(replaced.errorMessage());
        if (keepCopy) {
            message += QStringLiteral(" The library as it was before is kept as \u201c%1\u201d.")
                           .arg(QDir::toNativeSeparators(safety));
        }
        return Status::failure(message);
    }
    return {};
}
