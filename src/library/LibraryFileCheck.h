#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

class DatabaseManager;

// Compares a library folder's files with the time and size the library stored for them. A tag
// editor that rewrites a file in place (or renames a new copy over it) leaves the folder's own date
// as it was, so only the files themselves show the edit. One stat per stored file, on several threads.
class LibraryFileCheck {
public:
    struct StoredFile {
        QString path;
        double modified = 0;
        std::int64_t size = -1;
    };

    // The whole files stored below the folder (CUE sub-tracks are their sheet's business).
    static std::vector<StoredFile> storedFiles(DatabaseManager& db, const QString& libraryFolder);
    // The folders holding a stored file whose time or size is no longer the stored one. Files that
    // are gone are left out: their folder's own date shows that.
    static QSet<QString> foldersWithChangedFiles(const std::vector<StoredFile>& files);
    // Whether a file listed with this time and size must be read again; a size below 0 is unknown.
    static bool differs(double storedModified, std::int64_t storedSize, double modified, std::int64_t size);
};
