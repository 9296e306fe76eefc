/*
 * Reads folder names as bytes, keeps them as FilePathCodec text, and turns typed paths back into
 * such paths. list joins each name to the folder, asks stat whether it is a folder, then filters
 * and sorts. resolveTyped walks a path segment by segment with join and parentOf, and searches the
 * folder's names only for a segment that does not exist as typed. There is no shared state: each
 * call reads the disk anew.
 */
#include "ui/filechooser/FolderListing.h"

#include "shared/Collation.h"
#include "shared/FilePathCodec.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Closes the folder on every way out of namesIn; unique_ptr does not call it for a null handle.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Every name in the folder but "." and "..", as FilePathCodec text; none when it cannot be read.
Result<QStringList> namesIn(const QString& folder) {
    const DirHandle dir(::opendir(FilePathCodec::encode(folder).constData()));
    if (!dir) {
        return Error{QString::fromLocal8Bit(std::strerror(errno))};
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names << FilePathCodec::decode(name, static_cast<qsizetype>(std::strlen(name)));
        }
    }
    return names;
}

// "song.MP3" matches "mp3" and "a.tar.gz" is tested as "gz" only. A dot at position 0 or none at
// all means no suffix.
bool hasSuffix(const QString& name, const QStringList& suffixes) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && suffixes.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

// The one name in the folder shown as `shown`; `shown` itself when none or several look like it.
QString nameShownAs(const QString& folder, const QString& shown) {
    const Result<QStringList> names = namesIn(folder);
    QStringList alike;
    for (const QString& name : names ? names.value() : QStringList()) {
        if (FilePathCodec::shownName(name) == shown) {
            alike << name;
        }
    }
    return alike.size() == 1 ? alike.first() : shown;
}

} // namespace

QString FolderListing::join(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Searching from -2 steps over a trailing slash: "/a/b/" and "/a/b" both give "/a". "/a", "/" and
// text without a slash give "/".
QString FolderListing::parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), path.size() > 1 ? -2 : -1);
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// stat follows symbolic links, so a link to a folder counts as one. A failing stat, as on a
// dangling link, gives false.
bool FolderListing::isFolder(const QString& path) {
    struct stat info {};
    return ::stat(FilePathCodec::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<QList<FolderEntry>> FolderListing::list(const QString& folder, const QStringList& suffixes) {
    const Result<QStringList> names = namesIn(folder);
    if (!names) {
        return names.error();
    }
    QList<FolderEntry> entries;
    for (const QString& name : names.value()) {
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        FolderEntry entry{join(folder, name), FilePathCodec::shownName(name), false};
        entry.isFolder = isFolder(entry.path);
        if (entry.isFolder || hasSuffix(name, suffixes)) {
            entries.append(entry);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.isFolder != b.isFolder) {
            return a.isFolder;
        }
        // Names that compare equal fall back to the path, which keeps their order the same on each
        // listing.
        const int order = Collation::standardCompare(a.shownName, b.shownName);
        return order != 0 ? order < 0 : a.path < b.path;
    });
    return entries;
}

// With base "/a/b", "../c" goes to "/a" and then "/a/c"; empty text gives the base itself. ".." is
// taken from the text of the path, not through links, and stays at "/" there.
QString FolderListing::resolveTyped(const QString& typed, const QString& base) {
    QString path = typed.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : base;
    for (const QString& segment : typed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            path = parentOf(path);
            continue;
        }
        QString next = join(path, segment);
        // U+FFFD may stand for a raw byte, so only such a segment is worth reading the folder for.
        if (!FilePathCodec::exists(next) && segment.contains(QChar::ReplacementCharacter)) {
            next = join(path, nameShownAs(path, segment));
        }
        path = next;
    }
    return path;
}
