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

OpenedFileCollector::Kind OpenedFileCollector::kindOf(const QString& path) {
    if (path.isEmpty()) {
        return Kind::notLocal;
    }
    // By the file system's bytes, so that a name that is not UTF-8 is found.
    struct stat info {};
    if (::stat(FilePathCodec::encode(path).constData(), &info) != 0) {
        return Kind::missing;
    }
    if (S_ISDIR(info.st_mode)) {
        return Kind::folder;
    }
    if (!S_ISREG(info.st_mode)) {
        return Kind::notRegular; // a pipe or device would block the import queue on open
    }
    return AudioMetadataReader::isSupportedFile(path) ? Kind::audio : Kind::notAudio;
}

QStringList OpenedFileCollector::collect(const QList<QUrl>& urls) {
    QStringList found;
    for (const QUrl& url : urls) {
        const QString path = localPath(url);
        const QString shown = FilePathCodec::displayName(path);
        switch (kindOf(path)) {
        case Kind::notLocal:
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << url.toDisplayString() << "- not a local file";
            break;
        case Kind::missing:
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << shown << "- nothing exists there";
            break;
        case Kind::folder:
            if (!walkFolder(path, found)) {
                qCWarning(lcOpenedFiles).noquote() << "Ignoring folder" << shown << "- it cannot be read";
            }
            break;
        case Kind::notRegular:
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << shown << "- not a regular file";
            break;
        case Kind::audio:
            found.append(path);
            break;
        case Kind::notAudio:
            qCInfo(lcOpenedFiles).noquote() << "Ignoring" << shown << "- not an audio file type";
            break;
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

std::optional<QString> OpenedFileCollector::whyNothingOpens(const QUrl& url) {
    const QString path = localPath(url);
    switch (kindOf(path)) {
    case Kind::notLocal:
        return QStringLiteral("not a file on this computer (only local files can be played)");
    case Kind::missing:
        return QStringLiteral("no such file or folder");
    case Kind::notRegular:
        return QStringLiteral("not a regular file");
    case Kind::notAudio:
        return QStringLiteral("not an audio file Velmora can play");
    case Kind::audio:
        return std::nullopt;
    case Kind::folder:
        break;
    }
    QStringList found;
    if (!walkFolder(path, found, true)) {
        return QStringLiteral("the folder cannot be read");
    }
    if (found.isEmpty()) {
        return QStringLiteral("the folder holds no audio file Velmora can play");
    }
    return std::nullopt;
}

bool OpenedFileCollector::walkFolder(const QString& folder, QStringList& found, bool firstOnly) {
    auto entries = FolderWalker::list(folder, {}, true);
    if (!entries || ::access(FilePathCodec::encode(folder).constData(), R_OK | X_OK) != 0) {
        return false;
    }
    // Sorted, so an album folder plays in name order whatever order the file system lists it in.
    std::sort(entries->begin(), entries->end(),
              [](const FolderWalker::Entry& a, const FolderWalker::Entry& b) { return a.name < b.name; });
    for (const FolderWalker::Entry& entry : *entries) {
        if (firstOnly && !found.isEmpty()) {
            break;
        }
        if (entry.kind == FolderWalker::Kind::directory) {
            // Linked folders are not entered: a link to a parent would never end.
            if (!entry.isLink && !walkFolder(entry.path, found, firstOnly)) {
                qCWarning(lcOpenedFiles).noquote()
                    << "Ignoring folder" << FilePathCodec::displayName(entry.path) << "- it cannot be read";
            }
        } else if (AudioMetadataReader::isSupportedFile(entry.path)) {
            found.append(entry.path);
        }
    }
    return true;
}
