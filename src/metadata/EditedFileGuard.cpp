/*
 * Compares a file's current time and size with the stamp stored in the library, then with the
 * stamp our last save of it left, and reports an error when neither matches. wrote() has to follow
 * a successful save, or the next check() with the same track values would refuse the file.
 */
#include "metadata/EditedFileGuard.h"

#include "database/DatabaseTime.h"
#include "library/FolderWalker.h"
#include "library/LibraryFileCheck.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// The stamps our own saves left: a sheet saved twice still holds the stamps it was opened with.
struct WrittenStamps {
    QMutex mutex;
    QHash<QString, FolderWalker::Stamp> stamps;
};

WrittenStamps& written() {
    static WrittenStamps instance;
    return instance;
}

bool same(const FolderWalker::Stamp& a, const FolderWalker::Stamp& b) {
    return !LibraryFileCheck::differs(a.modified, a.size, b.modified, b.size);
}

} // namespace

std::optional<TagWriteError> EditedFileGuard::check(const Track& track) {
    // Without a stored size and time there is nothing to compare, so the file passes.
    if (track.fileSize <= 0 || !track.dateModified.isValid()) {
        return std::nullopt;
    }
    const auto now = FolderWalker::fileStamp(track.filePath);
    if (!now || same({DatabaseTime::seconds(track.dateModified), track.fileSize}, *now)) {
        return std::nullopt;
    }
    WrittenStamps& ours = written();
    const QMutexLocker lock(&ours.mutex);
    const auto left = ours.stamps.constFind(track.filePath);
    if (left != ours.stamps.constEnd() && same(*left, *now)) {
        return std::nullopt;
    }
    return TagWriteError{TagWriteError::Kind::changedElsewhere, changedMessage()};
}

void EditedFileGuard::wrote(const QString& path) {
    // The stamp is read before the lock is taken, so slow disk access holds up no other thread.
    const auto now = FolderWalker::fileStamp(path);
    WrittenStamps& ours = written();
    const QMutexLocker lock(&ours.mutex);
    if (now) {
        ours.stamps.insert(path, *now);
    } else {
        ours.stamps.remove(path);
    }
}
