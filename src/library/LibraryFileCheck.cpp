/*
 * Finds the folders whose files no longer match their stored time or size. `storedFiles()` reads
 * the rows, `foldersWithChangedFiles()` stats those files in parallel and reduces the changed ones
 * to their folders, and `differs()` holds the comparison rule.
 */
#include "library/LibraryFileCheck.h"

#include "database/DatabaseManager.h"
#include "database/FilePathPrefix.h"
#include "database/SqliteStatement.h"
#include "library/FolderWalker.h"
#include "shared/ParallelFor.h"

#include <algorithm>
#include <cmath>

namespace {

// Both times are whole milliseconds as seconds; half a step absorbs the rounding of the stored REAL.
constexpr double kSameTime = 0.0005;
// Files stat'ed per parallel call: one call per file would cost more in hand-over than the stat.
constexpr std::size_t kChunk = 512;

} // namespace

std::vector<LibraryFileCheck::StoredFile> LibraryFileCheck::storedFiles(DatabaseManager& db,
                                                                        const QString& libraryFolder) {
    const QString sql = QStringLiteral("SELECT file_path, date_modified, file_size FROM tracks WHERE ") +
                        FilePathPrefix::condition() + QStringLiteral(" AND start_time IS NULL");
    std::vector<StoredFile> files;
    (void)db.perform([&] {
        return db.forEachRowOnQueue(
            sql, FilePathPrefix::params(FilePathPrefix::folderPrefix(libraryFolder)),
            [&files](const SqliteStatement& row) {
                const auto path = row.textAt(0);
                const auto modified = row.realAt(1);
                // Without a path or time there is nothing to compare, so the row is skipped; a
                // missing size becomes -1 and the time alone decides.
                if (path && modified) {
                    files.push_back({*path, *modified, row.integerAt(2).value_or(-1)});
                }
                return true;
            });
    });
    return files;
}

QSet<QString> LibraryFileCheck::foldersWithChangedFiles(const std::vector<StoredFile>& files) {
    // Not `std::vector<bool>`: its packed bits share bytes, and threads writing neighbouring flags
    // would race.
    std::vector<char> changed(files.size(), 0);
    // Rounded up: 1000 files make 2 chunks, 0 to 511 and 512 to 999; no files make none.
    const std::size_t chunks = (files.size() + kChunk - 1) / kChunk;
    parallelFor(chunks, [&](std::size_t chunk) {
        const std::size_t end = std::min(files.size(), (chunk + 1) * kChunk);
        for (std::size_t i = chunk * kChunk; i < end; ++i) {
            const StoredFile& file = files[i];
            const auto now = FolderWalker::fileStamp(file.path);
            changed[i] = now && differs(file.modified, file.size, now->modified, now->size);
        }
    });
    QSet<QString> folders;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (changed[i]) {
            const QString& path = files[i].path;
            // "/music/a/x.flac" gives "/music/a"; the set merges several changed files of one
            // folder.
            folders.insert(path.left(path.lastIndexOf(QLatin1Char('/'))));
        }
    }
    return folders;
}

bool LibraryFileCheck::differs(double storedModified, std::int64_t storedSize, double modified,
                               std::int64_t size) {
    const bool sizeDiffers = storedSize >= 0 && size >= 0 && storedSize != size;
    // One millisecond apart (0.001) is a change in either direction, a rounding error below 0.0005
    // is not.
    return std::abs(storedModified - modified) > kSameTime || sizeDiffers;
}
