#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Lists folders with the names exactly as the file system gives them (FilePathCodec), so a file whose
// name is not UTF-8 is found and can be opened by the path it is listed under. One stat per folder
// and per file taken; files the name filter refuses are never stat'ed. Any thread.
class FolderWalker {
public:
    enum class Kind { file, directory };
    struct Entry {
        QString path;
        QString name;
        Kind kind = Kind::file;
        bool isLink = false;    // a symbolic link (to a regular file or a folder)
        double modified = 0;    // seconds since 1970 in millisecond steps; 0 when unknown
        std::int64_t size = -1; // bytes; -1 when unknown
    };
    // A file's modification time (as `Entry::modified`) and size.
    struct Stamp {
        double modified = 0;
        std::int64_t size = -1;
    };
    // Whether a regular file of this name is wanted.
    using NameFilter = std::function<bool(const QString& name)>;
    using Visitor = std::function<void(const Entry& entry)>;

    // The direct entries: folders and the regular files that pass the filter (all when it is empty).
    // Names starting with "." are left out unless asked for. Nothing when the folder cannot be opened.
    static std::optional<std::vector<Entry>> list(const QString& folder, const NameFilter& takeFile = {},
                                                  bool withHidden = false);
    // Every entry below the root, depth first, each folder before its contents; folders reached through
    // a symbolic link are not entered (a link to a parent would never end). False when the root itself
    // cannot be opened.
    static bool walk(const QString& root, const NameFilter& takeFile, const Visitor& visit,
                     bool withHidden = false);
    // walk() without the stat of each regular file and folder the listing names as such: their times
    // and sizes are unknown (0 and -1). For a first import, whose readers look at every file anyway:
    // the stats were most of the walk's time, and the walk feeds every reader.
    static bool walkUnstamped(const QString& root, const NameFilter& takeFile, const Visitor& visit);
    // list() of each folder, in their order, listed on several threads: a rescan lists hundreds of
    // folders and waits on the file system for each. The filter must be safe to call from any thread.
    static std::vector<std::optional<std::vector<Entry>>>
    listEach(const std::vector<QString>& folders, const NameFilter& takeFile = {}, bool withHidden = false);
    // Every entry below the root that walk() would visit, but listed level by level with listEach();
    // in no particular order. The filter must be safe to call from any thread.
    static std::vector<Entry> entriesBelow(const QString& root, const NameFilter& takeFile,
                                           bool withHidden = false);
    // entriesBelow() with a filter that takes no file.
    static std::vector<Entry> foldersBelow(const QString& root, bool withHidden = false);
    // The modification time of the item at the path (links followed), or nothing.
    static std::optional<double> modificationTime(const QString& path);
    // Time and size of the regular file at the path (links followed), or nothing.
    static std::optional<Stamp> fileStamp(const QString& path);
    static bool isDirectory(const QString& path);
    // The absolute, clean path with every symbolic link resolved; when nothing exists there (an
    // unmounted disk), the absolute clean path. Relative paths are taken from the current folder.
    static QString canonicalPath(const QString& path);

private:
    static std::optional<std::vector<Entry>> listing(const QString& folder, const NameFilter& takeFile,
                                                     bool withHidden, bool stamped);
    static bool walkWith(const QString& root, const NameFilter& takeFile, const Visitor& visit,
                         bool withHidden, bool stamped);
};
