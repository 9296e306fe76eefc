#include "library/OpenedFileCollector.h"

#include "library/AudioMetadataReader.h"
#include "library/FolderWalker.h"

#include "shared/FilePathCodec.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOpenedFiles, "velmora.externaltrack")

QString OpenedFileCollector::localPath(const QUrl& url) {
    // Only the path of a file URL names a local file; an http URL's path must not be read as one.
    const QString path = FilePathCodec::localPath(url);
    if (path.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QStringList OpenedFileCollector::collect(const QList<QUrl>& urls) {
    QStringList found;
    for (const QUrl& url : urls) {
        const QString path = localPath(url);
        if (path.isEmpty()) {
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << url.toDisplayString() << "- not a local file";
            continue;
        }
        // By the file system's bytes, so that a name that is not UTF-8 is found.
        struct stat info {};
        const QString shown = FilePathCodec::displayName(path);
        if (::stat(FilePathCodec::encode(path).constData(), &info) != 0) {
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << shown << "- nothing exists there";
        } else if (S_ISDIR(info.st_mode)) {
            walkFolder(path, found);
        } else if (!S_ISREG(info.st_mode)) {
            // A pipe or device would block the import queue on open.
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << shown << "- not a regular file";
        } else if (AudioMetadataReader::isSupportedFile(path)) {
            found.append(path);
        } else {
            qCInfo(lcOpenedFiles).noquote() << "Ignoring" << shown << "- not an audio file type";
        }
    }
    // A file named twice in one request (itself and inside its folder) is opened once.
    QStringList unique;
    QSet<QString> seen;
    for (const QString& path : std::as_const(found)) {
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    return unique;
}

void OpenedFileCollector::walkFolder(const QString& folder, QStringList& found) {
    auto entries = FolderWalker::list(folder, {}, true);
    if (!entries || ::access(FilePathCodec::encode(folder).constData(), R_OK | X_OK) != 0) {
        qCWarning(lcOpenedFiles).noquote()
            << "Ignoring folder" << FilePathCodec::displayName(folder) << "- it cannot be read";
        return;
    }
    // Sorted, so an album folder plays in name order whatever order the file system lists it in.
    std::sort(entries->begin(), entries->end(),
              [](const FolderWalker::Entry& a, const FolderWalker::Entry& b) { return a.name < b.name; });
    for (const FolderWalker::Entry& entry : *entries) {
        if (entry.kind == FolderWalker::Kind::directory) {
            // Linked folders are not entered: a link to a parent would never end.
            if (!entry.isLink) {
                walkFolder(entry.path, found);
            }
        } else if (AudioMetadataReader::isSupportedFile(entry.path)) {
            found.append(entry.path);
        }
    }
}
