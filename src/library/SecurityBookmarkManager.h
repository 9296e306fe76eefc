#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

class Preferences;

// The one owner of the library folders' bookmarks. The map (folder path -> bookmark bytes) lives in
// FolderBookmarks.json in the application-support folder, readable by the user alone; "the keychain"
// in the names below is that file. An older copy in the preferences is moved there once.
class SecurityBookmarkManager {
public:
    using BookmarkStore = QMap<QString, QByteArray>;

    // The read-write alert, for whoever shows it; `present` returns the index of the chosen button.
    struct Alert {
        QString title;
        QString informativeText;
        QStringList buttons;
    };
    using AlertPresenter = std::function<int(const Alert&)>;
    // `updated` is false when the user declined; `readOnlyPaths` lists the folders tag editing cannot write.
    using ReauthorizationCompletion = std::function<void(bool updated, const QStringList& readOnlyPaths)>;

    static inline const QString bookmarksKey = QStringLiteral("SecurityScopedBookmarks");
    static inline const QString keychainMigrationKey = QStringLiteral("BookmarkMigratedToKeychain_v1");
    static inline const QString bookmarkMigrationKey = QStringLiteral("BookmarkMigratedToReadWrite_v2");
    static inline const QString storeFileName = QStringLiteral("FolderBookmarks.json");

    // The process-wide instance on the standard preferences and the application-support folder.
    static SecurityBookmarkManager& shared();

    // Moves the preferences copy (once per installation), then restores every stored folder.
    SecurityBookmarkManager(Preferences& preferences, QString storeFilePath);
    ~SecurityBookmarkManager();
    SecurityBookmarkManager(const SecurityBookmarkManager&) = delete;
    SecurityBookmarkManager& operator=(const SecurityBookmarkManager&) = delete;

    // Whether a restore starts a fresh failed list or adds to the one an earlier pass left.
    enum class EarlierFailures { clear, keep };
    void restoreAllBookmarks(EarlierFailures earlier = EarlierFailures::clear);
    void restoreBookmark(const QString& path, const QByteArray& bookmark);
    // A folder the user chose: its bookmark is stored and its access started.
    Status recordBookmark(const QString& folderPath);
    void removeBookmark(const QString& path);

    // Without locking: a caller that saves a changed map holds storageLock() around load, change and save.
    BookmarkStore loadBookmarkStore() const;
    bool saveBookmarkStore(const BookmarkStore& store) const;
    std::optional<BookmarkStore> readKeychainData() const;
    void migrateBookmarksToKeychain();

    void promptReadWriteReauthorization(const QStringList& paths, const AlertPresenter& present,
                                        const ReauthorizationCompletion& completion);

    QStringList activeBookmarks() const;
    // The folders that did not resolve at the last restore (and the passes it kept); their entries stay
    // stored.
    QStringList failedBookmarkPaths() const;
    std::mutex& storageLock() { return storageLock_; }
    QString storeFilePath() const { return storeFilePath_; }

    static QByteArray encodeStore(const BookmarkStore& store);
    static std::optional<BookmarkStore> decodeStore(const QByteArray& json);

private:
    void markActive(const QString& path, bool listActive = true);
    void markFailed(const QString& path);
    void refreshStaleBookmark(const QString& path);

    Preferences& preferences_;
    const QString storeFilePath_;
    // Never held together with storageLock_: each sequence releases one before taking the other.
    mutable std::mutex lock_;
    QStringList activeBookmarks_;     // guarded by lock_
    QStringList failedBookmarkPaths_; // guarded by lock_
    std::mutex storageLock_;          // every load-change-save of the stored map
};
