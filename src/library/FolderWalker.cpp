/*
 * Reads folders with POSIX calls and turns their names into entries. Every listing comes from
 * `listing()`: `walkWith()` calls it folder by folder, depth first, on the caller's thread, while
 * `listEach()` spreads many folders over threads and `entriesBelow()` repeats that for each level
 * of a tree. A flag chooses between a stat for every entry kept and one only where the folder
 * listing leaves the type open. No state is kept between calls.
 */
#include "library/FolderWalker.h"

#include "shared/FileModifiedTime.h"
#include "shared/FilePathCodec.h"
#include "shared/ParallelFor.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Millisecond steps, as the stored dates of the library are.
double secondsOf(const struct stat& info) {
    // Listings and single look-ups both convert here, so an unchanged file shows the same time in
    // either.
    return static_cast<double>(modifiedMilliseconds(info)) / 1000.0;
}

QString childPath(const QString& folder, const QString& name) {
    // The root folder already ends in a slash: "/" and "music" give "/music", not "//music".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

std::optional<std::vector<FolderWalker::Entry>>
FolderWalker::list(const QString& folder, const NameFilter& takeFile, bool withHidden) {
    return listing(folder, takeFile, withHidden, true);
}

std::optional<std::vector<FolderWalker::Entry>>
FolderWalker::listing(const QString& folder, const NameFilter& takeFile, bool withHidden, bool stamped) {
    DIR* dir = ::opendir(FilePathCodec::encode(folder).constData());
    // Nothing means the folder could not be opened; an empty folder gives an empty list instead.
    if (!dir) {
        return std::nullopt;
    }
    // Owned by `dir` and closed with it. Stats relative to it take the raw name bytes, with no
    // path to build or encode.
    const int fd = ::dirfd(dir);
    std::vector<Entry> entries;
    while (const dirent* item = ::readdir(dir)) {
        const char* raw = item->d_name;
        // "." and ".." are skipped even when hidden names are wanted: entering them would keep a
        // walk from ending.
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0 || (raw[0] == '.' && !withHidden)) {
            continue;
        }
        Entry entry;
        entry.name = FilePathCodec::decode(raw, static_cast<qsizetype>(std::strlen(raw)));
        // Only DT_REG is certain to be a regular file, so only then can the filter refuse the name
        // before any stat.
        const bool knownFile = item->d_type == DT_REG;
        if (knownFile && takeFile && !takeFile(entry.name)) {
            continue;
        }
        if (item->d_type != DT_REG && item->d_type != DT_DIR && item->d_type != DT_LNK &&
            item->d_type != DT_UNKNOWN) {
            continue; // pipes, devices and sockets are never music
        }
        // The listing has named the type, so `isLink` is rightly false. Links and unknown types go
        // on to the stat and get a time and size even in an unstamped walk.
        if (!stamped && (knownFile || item->d_type == DT_DIR)) {
            entry.kind = knownFile ? Kind::file : Kind::directory;
            entry.path = childPath(folder, entry.name);
            entries.push_back(std::move(entry));
            continue;
        }
        struct stat info {};
        // Flags of 0 follow links: a link to a folder becomes a directory entry with `isLink` set.
        if (::fstatat(fd, raw, &info, 0) != 0) {
            continue; // gone meanwhile, or a dangling link
        }
        entry.isLink = item->d_type == DT_LNK;
        // The stat above described the target, so a second one that does not follow links must
        // tell whether the entry itself is a link.
        if (item->d_type == DT_UNKNOWN) {
            struct stat own {};
            entry.isLink = ::fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        if (S_ISDIR(info.st_mode)) {
            // Folders pass without the filter. A link or unknown type that turns out to be a
            // regular file is put to it now, as the early test skipped it.
            entry.kind = Kind::directory;
        } else if (S_ISREG(info.st_mode) && (knownFile || !takeFile || takeFile(entry.name))) {
            entry.kind = Kind::file;
        } else {
            continue;
        }
        entry.modified = secondsOf(info);
        entry.size = static_cast<std::int64_t>(info.st_size);
        entry.path = childPath(folder, entry.name);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

bool FolderWalker::walk(const QString& root, const NameFilter& takeFile, const Visitor& visit,
                        bool withHidden) {
    return walkWith(root, takeFile, visit, withHidden, true);
}

bool FolderWalker::walkUnstamped(const QString& root, const NameFilter& takeFile, const Visitor& visit) {
    return walkWith(root, takeFile, visit, false, false);
}

bool FolderWalker::walkWith(const QString& root, const NameFilter& takeFile, const Visitor& visit,
                            bool withHidden, bool stamped) {
    // The root is listed even when it is a link itself; only links found below it are not entered.
    auto top = listing(root, takeFile, withHidden, stamped);
    if (!top) {
        return false;
    }
    // An explicit stack: deep trees must not exhaust the scanner thread's stack.
    std::vector<std::vector<Entry>> pending;
    pending.push_back(std::move(*top));
    std::vector<std::size_t> positions{0};
    while (!pending.empty()) {
        // Both references may dangle once the push below grows the vectors, so they are not used
        // after it.
        std::vector<Entry>& level = pending.back();
        std::size_t& at = positions.back();
        // Both stacks shrink together: `positions[i]` is the next entry to visit in `pending[i]`.
        if (at == level.size()) {
            pending.pop_back();
            positions.pop_back();
            continue;
        }
        // Moved out as a value, so it outlives the growth of the stack. With folder a (holding x)
        // and file b, the visits are a, a/x, b.
        const Entry entry = std::move(level[at++]);
        visit(entry);
        if (entry.kind == Kind::directory && !entry.isLink) {
            // A subfolder that cannot be opened has been visited but adds nothing; the walk goes
            // on and still returns true.
            if (auto children = listing(entry.path, takeFile, withHidden, stamped)) {
                pending.push_back(std::move(*children));
                positions.push_back(0);
            }
        }
    }
    return true;
}

std::vector<std::optional<std::vector<FolderWalker::Entry>>>
FolderWalker::listEach(const std::vector<QString>& folders, const NameFilter& takeFile, bool withHidden) {
    // Sized beforehand: each task writes its own slot, so no lock is needed and result i belongs
    // to folder i.
    std::vector<std::optional<std::vector<Entry>>> listed(folders.size());
    parallelFor(folders.size(), [&](std::size_t i) { listed[i] = list(folders[i], takeFile, withHidden); });
    return listed;
}

std::vector<FolderWalker::Entry> FolderWalker::foldersBelow(const QString& root, bool withHidden) {
    // Links to folders are in the result too.
    return entriesBelow(
        root, [](const QString&) { return false; }, withHidden);
}

std::vector<FolderWalker::Entry> FolderWalker::entriesBelow(const QString& root, const NameFilter& takeFile,
                                                            bool withHidden) {
    std::vector<Entry> found;
    std::vector<QString> level{root};
    // Each round lists one depth of the tree. A root that cannot be opened gives an empty result,
    // like an empty folder.
    while (!level.empty()) {
        std::vector<QString> below;
        for (auto& entries : listEach(level, takeFile, withHidden)) {
            // The loop holds a copy of the list, or an empty one for a folder that could not be
            // opened.
            for (Entry& entry : entries.value_or(std::vector<Entry>())) {
                if (entry.kind == Kind::directory && !entry.isLink) {
                    // The path is copied before the entry is moved away below.
                    below.push_back(entry.path); // links are visited, never entered
                }
                found.push_back(std::move(entry));
            }
        }
        level = std::move(below);
    }
    return found;
}

std::optional<double> FolderWalker::modificationTime(const QString& path) {
    struct stat info {};
    if (::stat(FilePathCodec::encode(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return secondsOf(info);
}

std::optional<FolderWalker::Stamp> FolderWalker::fileStamp(const QString& path) {
    struct stat info {};
    // A folder at the path gives nothing here, while `modificationTime()` answers for it.
    if (::stat(FilePathCodec::encode(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return Stamp{secondsOf(info), static_cast<std::int64_t>(info.st_size)};
}

bool FolderWalker::isDirectory(const QString& path) {
    struct stat info {};
    return ::stat(FilePathCodec::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString FolderWalker::canonicalPath(const QString& path) {
    // "/music/./a/../b" becomes "/music/b" before any link is resolved, and that form is the
    // fallback.
    const QString absolute =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Given no buffer, realpath allocates the result, which has to be freed after decoding.
    char* resolved = ::realpath(FilePathCodec::encode(absolute).constData(), nullptr);
    if (!resolved) {
        return absolute;
    }
    const QString canonical = FilePathCodec::decode(resolved, static_cast<qsizetype>(std::strlen(resolved)));
    std::free(resolved);
    return canonical;
}
