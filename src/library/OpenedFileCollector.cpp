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

QStringList OpenedFileCollector::collect(const QList<QUrl>& urls) {
    QStringList found;
    for (const QUrl& url : urls) {
        const QString path = localPath(url);
        if (path.isEmpty()) {
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << url.toDisplayString() << "- not a local file";
            continue;
        }
        const QFileInfo info(path);
        if (!info.exists()) {
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << path << "- nothing exists there";
        } else if (info.isDir()) {
            walkFolder(path, found);
        } else if (!info.isFile()) {
            // A pipe or device would block the import queue on open.
            qCWarning(lcOpenedFiles).noquote() << "Ignoring" << path << "- not a regular file";
        } else if (AudioMetadataReader::isSupportedFile(path)) {
            found.append(path);
        } else {
            qCInfo(lcOpenedFiles).noquote() << "Ignoring" << path << "- not an audio file type";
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
    const QDir dir(folder);
    if (!dir.isReadable()) {
        qCWarning(lcOpenedFiles).noquote() << "Ignoring folder" << folder << "- it cannot be read";
        return;
    }
    // Sorted, so an album folder plays in name order whatever order the file system lists it in.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            // Linked folders are not entered: a link to a parent would never end.
            if (!entry.isSymLink()) {
                walkFolder(path, found);
            }
        } else if (entry.isFile() && AudioMetadataReader::isSupportedFile(path)) {
            found.append(path);
        }
    }
}
