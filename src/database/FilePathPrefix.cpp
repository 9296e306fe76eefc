/*
 * Turns a path prefix into the two bounds of a range test: "/music/" gives "/music/" and
 * "/music0", as "0" follows "/".
 */
#include "database/FilePathPrefix.h"

DatabaseParams FilePathPrefix::params(const QString& prefix) {
    QString bound = prefix;
    // An empty text has no last character to raise.
    if (!bound.isEmpty()) {
        bound.back() = QChar(static_cast<char16_t>(bound.back().unicode() + 1));
    }
    return {prefix, bound};
}

QString FilePathPrefix::folderPrefix(const QString& folder) {
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder;
    }
    // Without the slash, "/music" would also match files under "/music2".
    return folder + QLatin1Char('/');
}
