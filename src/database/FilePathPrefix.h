#pragma once

#include "database/DatabaseValue.h"

#include <QString>

// The exact, case-sensitive byte-prefix test on tracks.file_path used by every path query (scan,
// folder removal, the folder browser). LIKE would ignore ASCII case and treat "%", "_" and "\" as
// pattern characters, which are all ordinary in Linux file names. As a range under the binary
// collation the test can use the file_path index.
class FilePathPrefix {
public:
    static QString condition() { return QStringLiteral("(file_path >= ? AND file_path < ?)"); }
    // The condition's two parameters: every text that begins with `prefix` sorts in [prefix, prefix
    // with its last character raised by one). Exact while that character is not the last of the
    // Basic Multilingual Plane nor half of a surrogate pair; the prefixes used end in "/" or ASCII.
    static DatabaseParams params(const QString& prefix);
    // The prefix of the files in a folder and below it: the folder with one "/" at its end.
    static QString folderPrefix(const QString& folder);
};
