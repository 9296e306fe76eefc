/*
 * Keeps one bookmark per folder path in a JSON file and tracks in memory which folders could be
 * reached. Construction first moves bookmarks from the preferences into the file, then resolves
 * each stored one, which puts its path on the active or the failed list. lock_ guards these two
 * lists; storageLock_ covers the load, change and save of the file when a bookmark is added,
 * refreshed or removed. The two locks are never held together: each is released before the other
 * is taken.
 */
#include "library/SecurityBookmarkManager.h"

#include "platform/FolderBookmark.h"
#include "shared/FilePathCodec.h"
#include "shared/Paths.h"
#include "shared/Preferences.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adding or renaming entries in a folder needs both write and search permission, hence W_OK with
// X_OK. The isDir() test rules out a plain file that happens to have both bits.
bool isWritableFolder(const QString& path) {
    return ::access(FilePathCodec::encode(path).constData(), W_OK | X_OK) == 0 && QFileInfo(path).isDir();
}

} // namespace

SecurityBookmarkManager& SecurityBookmarkManager::shared() {
    // Allocated once and never deleted, so the destructor does not run for this instance and code
    // that runs during exit can still use it.
    static auto* manager = new SecurityBookmarkManager(
        Preferences::standard(), applicationSupportDirectory() + QLatin1Char('/') + storeFileName);
    return *manager;
}

SecurityBookmarkManager::SecurityBookmarkManager(Preferences& preferences, QString storeFilePath)
    : preferences_(preferences), storeFilePath_(std::move(storeFilePath)) {
    migrateBookmarksToKeychain();
    restoreAllBookmarks();
}

SecurityBookmarkManager::~SecurityBookmarkManager() {
    // Stopping access is a no-op without a sandbox; the record goes with the manager.
    std::lock_guard guard(lock_);
    activeBookmarks_.clear();
}

// Bookmarks are raw bytes, which JSON strings cannot hold, so each is stored as Base64 under its
// path. For example, bytes 01 02 for /Music give {"\/Music":"AQI="}.
QByteArray SecurityBookmarkManager::encodeStore(const BookmarkStore& store) {
    QJsonObject obj;
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        obj.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    }
    // Every solidus escaped, as the earlier copies in the preferences were written. "/" occurs
    // only inside strings (paths, Base64), where "\/" is the same character.
    QByteArray json = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    json.replace("/", "\\/");
    return json;
}

// Tells a damaged store from an empty one: text that is not a JSON object gives nullopt, while {}
// gives an empty store. loadBookmarkStore() falls back to the preferences only for the first.
std::optional<SecurityBookmarkManager::BookmarkStore>
SecurityBookmarkManager::decodeStore(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject obj = doc.object();
    BookmarkStore store;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // A damaged member is passed over rather than losing every other folder with it.
        if (!it.value().isString()) {
            continue;
        }
        auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            store.insert(it.key(), *decoded);
        }
    }
    return store;
}

// Reads the JSON file at storeFilePath_, whatever the name suggests. A file that cannot be opened
// and one that cannot be decoded both give nullopt.
std::optional<SecurityBookmarkManager::BookmarkStore> SecurityBookmarkManager::readKeychainData() const {
    QFile file(storeFilePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return decodeStore(file.readAll());
}

// The file wins over the preferences as soon as it decodes, even when it holds no entries, so a
// removed last bookmark does not come back from an older copy. With neither source readable the
// result is an empty store.
SecurityBookmarkManager::BookmarkStore SecurityBookmarkManager::loadBookmarkStore() const {
    if (std::optional<BookmarkStore> stored = readKeychainData()) {
        return *stored;
    }
    if (std::optional<QByteArray> old = preferences_.bytesValue(bookmarksKey)) {
        if (std::optional<BookmarkStore> decoded = decodeStore(*old)) {
            return *decoded;
        }
    }
    return {};
}

bool SecurityBookmarkManager::saveBookmarkStore(const BookmarkStore& store) const {
    QDir().mkpath(QFileInfo(storeFilePath_).absolutePath());
    // QSaveFile writes to a temporary file and renames it in commit(), so a reader sees the old
    // store or the new one, never half of one. A failed write() also makes commit() fail, which is
    // why its result is not checked separately.
    QSaveFile file(storeFilePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("SecurityBookmarkManager: cannot write %s", qPrintable(storeFilePath_));
        return false;
    }
    // Owner-only before any content is written; the rename keeps the mode.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
    file.write(encodeStore(store));
    if (!file.commit()) {
        qWarning("SecurityBookmarkManager: cannot write %s", qPrintable(storeFilePath_));
        return false;
    }
    return true;
}

void SecurityBookmarkManager::migrateBookmarksToKeychain() {
    if (preferences_.boolForKey(keychainMigrationKey)) {
        return;
    }
    if (std::optional<QByteArray> old = preferences_.bytesValue(bookmarksKey)) {
        std::optional<BookmarkStore> decoded = decodeStore(*old);
        // The old copy is removed only once the file is saved. If saving fails it stays in the
        // preferences, where loadBookmarkStore() still finds it, so the flag below can be set in
        // either case.
        if (decoded && !decoded->isEmpty() && saveBookmarkStore(*decoded)) {
            preferences_.remove(bookmarksKey);
        }
    }
    preferences_.setBool(keychainMigrationKey, true);
}

void SecurityBookmarkManager::restoreAllBookmarks(EarlierFailures earlier) {
    const BookmarkStore store = loadBookmarkStore();
    if (earlier == EarlierFailures::clear) {
        // The guard ends with this block because markActive() and markFailed() take lock_
        // themselves for each bookmark in the loop.
        std::lock_guard guard(lock_);
        failedBookmarkPaths_.clear();
    }
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        restoreBookmark(it.key(), it.value());
    }
}

void SecurityBookmarkManager::restoreBookmark(const QString& path, const QByteArray& bookmark) {
    const Result<ResolvedFolderBookmark> resolved = FolderBookmark::resolve(bookmark);
    if (!resolved) {
        // Kept: a folder on a disk that is not mounted now comes back when the disk does.
        qWarning("SecurityBookmarkManager: %s", qPrintable(resolved.errorMessage()));
        markFailed(path);
        return;
    }
    // The resolved path is what counts as active. If the bookmark stored for /A now resolves to
    // /B, /B is listed as active, while /A is only taken off the failed list.
    markActive(resolved->path);
    if (resolved->path != path) {
        markActive(path, /*listActive=*/false); // the folder moved: its old name is no failure
    }
    if (resolved->stale) {
        refreshStaleBookmark(resolved->path);
    }
}

// A stale bookmark still resolved, so when no fresh one can be made the stored one is kept and the
// folder stays active. The new bookmark is stored under the resolved path.
void SecurityBookmarkManager::refreshStaleBookmark(const QString& path) {
    const Result<QByteArray> fresh = FolderBookmark::create(path);
    if (!fresh) {
        return;
    }
    {
        std::lock_guard guard(storageLock_);
        BookmarkStore store = loadBookmarkStore();
        store.insert(path, *fresh);
        saveBookmarkStore(store);
    }
    markActive(path);
}

Status SecurityBookmarkManager::recordBookmark(const QString& folderPath) {
    // The cleaned absolute path is the store's key, so /Music/Rock/../Jazz/ and /Music/Jazz share
    // one entry. removeBookmark() compares the path as given and therefore needs this same form.
    const QString path = QDir::cleanPath(QDir(folderPath).absolutePath());
    const Result<QByteArray> bookmark = FolderBookmark::create(path);
    if (!bookmark) {
        return Status(bookmark.error());
    }
    {
        // Loading and saving must stay under one lock: two threads that each loaded the same store
        // would otherwise overwrite each other's entry.
        std::lock_guard guard(storageLock_);
        BookmarkStore store = loadBookmarkStore();
        store.insert(path, *bookmark);
        saveBookmarkStore(store);
    }
    markActive(path);
    return Status::success();
}

void SecurityBookmarkManager::removeBookmark(const QString& path) {
    {
        std::lock_guard guard(lock_);
        activeBookmarks_.removeOne(path);
    }
    std::lock_guard guard(storageLock_);
    BookmarkStore store = loadBookmarkStore();
    store.remove(path);
    saveBookmarkStore(store);
}

void SecurityBookmarkManager::promptReadWriteReauthorization(const QStringList& paths,
                                                             const AlertPresenter& present,
                                                             const ReauthorizationCompletion& completion) {
    const Alert alert{QStringLiteral("Update Folder Access"),
                      QStringLiteral("To enable metadata editing, the app needs to re-authorize access to "
                                     "your music folders. You'll be asked to select each folder again."),
                      {QStringLiteral("Update Now"), QStringLiteral("Later")}};
    // The presenter returns the index of the chosen button, so 0 is "Update Now". Any other
    // answer, or no presenter at all, counts as "Later" and leaves bookmarks and preferences
    // untouched.
    if (!present || present(alert) != 0) {
        if (completion) {
            completion(false, {});
        }
        return;
    }
    // Without a sandbox there is nothing to grant: each folder is checked for writing instead,
    // and a writable one gets a fresh bookmark as a re-chosen folder would.
    QStringList readOnly;
    for (const QString& path : paths) {
        // A folder must pass both steps. With /A writable and /B not, /A gets a new bookmark and
        // the completion receives true with /B alone.
        if (isWritableFolder(path) && recordBookmark(path)) {
            continue;
        }
        readOnly.append(path);
    }
    preferences_.setBool(bookmarkMigrationKey, true);
    if (completion) {
        completion(true, readOnly);
    }
}

// Returns a copy made under the lock, so the caller can go through it while other threads change
// the list.
QStringList SecurityBookmarkManager::activeBookmarks() const {
    std::lock_guard guard(lock_);
    return activeBookmarks_;
}

QStringList SecurityBookmarkManager::failedBookmarkPaths() const {
    std::lock_guard guard(lock_);
    return failedBookmarkPaths_;
}

void SecurityBookmarkManager::markActive(const QString& path, bool listActive) {
    std::lock_guard guard(lock_);
    // A folder missing in an earlier pass that is back now must not stay reported as lost.
    failedBookmarkPaths_.removeAll(path);
    if (listActive && !activeBookmarks_.contains(path)) {
        activeBookmarks_.append(path);
    }
}

// Repeated restore passes can fail for the same folder, so the path is added only if it is not yet
// listed.
void SecurityBookmarkManager::markFailed(const QString& path) {
    std::lock_guard guard(lock_);
    if (!failedBookmarkPaths_.contains(path)) {
        failedBookmarkPaths_.append(path);
    }
}
