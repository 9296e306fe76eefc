/*
 * Turns a folder into a compact JSON record and such a record back into a path. Both directions
 * put the path through stat, so it has to exist and be a directory at that moment; a symbolic link
 * to a folder counts as one. The recorded device and inode numbers do not decide whether resolving
 * succeeds, only whether the result is marked stale.
 */
#include "platform/FolderBookmark.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

const QString kVersionKey = QStringLiteral("v");
const QString kPathKey = QStringLiteral("path");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");

struct Record {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
};

// Device and inode numbers are 64-bit: kept as decimal text, JSON numbers would round them.
std::optional<Record> decode(const QByteArray& bookmark) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bookmark, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject obj = doc.object();
    bool deviceOk = false;
    bool inodeOk = false;
    Record record;
    // A missing key, or a value that is not a JSON string, reads as empty text. The number
    // conversions then report failure and an empty path is not absolute, so the check below
    // refuses the record.
    record.path = obj.value(kPathKey).toString();
    record.device = obj.value(kDeviceKey).toString().toULongLong(&deviceOk);
    record.inode = obj.value(kInodeKey).toString().toULongLong(&inodeOk);
    // toInt gives 0 for a missing version, so a record without one is refused like a record of
    // another version.
    if (obj.value(kVersionKey).toInt() != 1 || !deviceOk || !inodeOk || !QDir::isAbsolutePath(record.path)) {
        return std::nullopt;
    }
    return record;
}

// Makes a relative path absolute from the current directory and removes "." and ".." by text
// alone: /m/x/../y becomes /m/y. Links are not resolved, so the record keeps the path through the
// link.
QString normalised(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

Result<QByteArray> FolderBookmark::create(const QString& folderPath) {
    const QString path = normalised(folderPath);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Result<QByteArray>::failure(QStringLiteral("“%1” is not a folder.").arg(path));
    }
    const QJsonObject obj{{kVersionKey, 1},
                          {kPathKey, path},
                          {kDeviceKey, QString::number(quint64(st.st_dev))},
                          {kInodeKey, QString::number(quint64(st.st_ino))}};
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

Result<ResolvedFolderBookmark> FolderBookmark::resolve(const QByteArray& bookmark) {
    const std::optional<Record> record = decode(bookmark);
    if (!record) {
        return Result<ResolvedFolderBookmark>::failure(QStringLiteral("The folder bookmark is damaged."));
    }
    const QByteArray native = QFile::encodeName(record->path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Result<ResolvedFolderBookmark>::failure(
            QStringLiteral("The folder “%1” is not available.").arg(record->path));
    }
    // Listing a folder needs read permission and reaching its entries needs execute permission, so
    // one without the other is not enough.
    if (::access(native.constData(), R_OK | X_OK) != 0) {
        return Result<ResolvedFolderBookmark>::failure(
            QStringLiteral("The folder “%1” cannot be read.").arg(record->path));
    }
    // One differing number is enough to be stale. That is still a success with a usable path;
    // callers have to look at the flag to notice a replaced folder.
    const bool stale = quint64(st.st_dev) != record->device || quint64(st.st_ino) != record->inode;
    return ResolvedFolderBookmark{record->path, stale};
}
