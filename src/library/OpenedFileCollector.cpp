#include "library/OpenedFileCollector.h"

#include "library/AudioMetadataReader.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcOpenedFiles, "velmora.externaltrack")

QString OpenedFileCollector::localPath(const QUrl& url) {
    // Only the path of a file URL names a local file; an http URL's path must not be read as one.
    if (!url.isLocalFile()) {
        return {};
    }
    return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

OpenedFileCollector::Kind OpenedFileCollector::kindOf(const QString& path) {
    if (path.isEmpty()) {
        return Kind::notLocal;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return Kind::missing;
    }
    if (info.isDir()) {
        return Kind::folder;
    }
    if (!info.isFile()) {
        return Kind::notRegular; // a pipe or device would block the import queue on open
    }
    return AudioMetadataReader::isSupportedFile(path) ? Kind::audio : Kind::notAudio;
}

QStringList OpenedFileCollector::collect(const QList<QUrl>& urls) {
    QStringList found;
    for (const QUrl& url : urls) {
        const QString path = localPath(url);
        switch (kindOf(path)) {
        case Kind::notLocal:
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << url.toDisplayString() << "- not a local file";
            break;
        case Kind::missing:
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << path << "- nothing exists there";
            break;
        case Kind::folder:
            if (!walkFolder(path, found)) {
                qCWarning(lcOpenedFiles).noquote() << "Ignoring folder" << path << "- it cannot be read";
            }
            break;
        case Kind::notRegular:
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << path << "- not a regular file";
            break;
        case Kind::audio:
            found.append(path);
            break;
        case Kind::notAudio:
            qCInfo(lcOpenedFiles).noquote() << "Ignoring" << path << "- not an audio file type";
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
    const QDir dir(folder);
    if (!dir.isReadable()) {
        return false;
    }
    // Sorted, so an album folder plays in name order whatever order the file system lists it in.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (firstOnly && !found.isEmpty()) {
            break;
        }
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            // Linked folders are not entered: a link to a parent would never end.
            if (!entry.isSymLink() && !walkFolder(path, found, firstOnly)) {
                qCWarning(lcOpenedFiles).noquote() << "Ignoring folder" << path << "- it cannot be read";
            }
        } else if (entry.isFile() && AudioMetadataReader::isSupportedFile(path)) {
            found.append(path);
        }
    }
    return true;
}
