#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QString>

// What a folder bookmark resolves to: the folder's path and whether the record no longer matches the
// folder found there (it was replaced, or its disk came back under another device number).
struct ResolvedFolderBookmark {
    QString path;
    bool stale = false;
};

// Lasting access to a folder without a sandbox: a bookmark is a small record of the folder's path,
// device and inode. Resolving checks that a readable folder is still at that path.
class FolderBookmark {
public:
    // Fails when the path is not an existing directory.
    static Result<QByteArray> create(const QString& folderPath);
    static Result<ResolvedFolderBookmark> resolve(const QByteArray& bookmark);
};
