#pragma once

#include "shared/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

// One entry of a folder: its path as FilePathCodec text, so a name that is not UTF-8 keeps its bytes.
struct FolderEntry {
    QString path;
    QString shownName; // raw bytes as U+FFFD
    bool isFolder = false;
};

// Reads folders by their bytes (readdir), which Qt's directory classes decode lossily and so leave
// out names that are not UTF-8. Paths in and out are FilePathCodec text.
class FolderListing {
public:
    // The folders and the files whose suffix is one of `suffixes` (without the dot, any case), folders
    // first, each group in name order; hidden entries are left out.
    static Result<QList<FolderEntry>> list(const QString& folder, const QStringList& suffixes);
    static QString parentOf(const QString& path);
    static QString join(const QString& folder, const QString& name);
    static bool isFolder(const QString& path);
    // A path as typed (or as shown, raw bytes turned into U+FFFD), relative to `base` unless absolute.
    // A segment that names nothing as typed is matched against the folder's shown names, so a shown
    // path leads back to the bytes when exactly one entry looks like it.
    static QString resolveTyped(const QString& typed, const QString& base);
};
