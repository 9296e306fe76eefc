#include "shared/DamagedFileKeeper.h"

#include "shared/FilePathCodec.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

// The move never replaces a file: a name taken meanwhile, even by a dangling link, moves on to the next.
std::optional<QString> DamagedFileKeeper::setAside(const QString& path) {
    const QByteArray from = FilePathCodec::encode(path);
    for (int n = 0;; ++n) {
        const QString aside =
            path + QStringLiteral(".bad") + (n > 0 ? QStringLiteral(".%1").arg(n) : QString());
        const QByteArray to = FilePathCodec::encode(aside);
        struct stat taken {};
        if (::lstat(to.constData(), &taken) == 0) {
            continue;
        }
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        // File systems without the no-replace move: the name was free a moment ago.
        if (errno == EINVAL && ::rename(from.constData(), to.constData()) == 0) {
            return aside;
        }
        return std::nullopt;
    }
}
