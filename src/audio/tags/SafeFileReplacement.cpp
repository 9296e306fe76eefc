#include "audio/tags/SafeFileReplacement.h"

#include "shared/FilePathCodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Failure = std::optional<TagWriteError>;

TagWriteError failure(TagWriteError::Kind kind, const QString& text) {
    return TagWriteError{kind, text};
}

QString systemError(const char* what) {
    return QStringLiteral("%1 (%2)").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The file a path finally names: links are followed, so the link itself is never replaced.
std::optional<QByteArray> resolved(const QByteArray& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer)) {
        return std::nullopt;
    }
    return QByteArray(buffer);
}

// A rename in a writable folder would replace a file its owner protected from writing, even for
// root, whom access() always lets through: a file without any write bit counts as read-only.
bool writable(const QByteArray& path, const struct stat& info) {
    return ::access(path.constData(), W_OK) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool copyAll(int from, int to) {
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0) {
            return true;
        }
        if (copied > 0) {
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
            return false;
        }
        break;
    }
    // Some file systems refuse copy_file_range; copy through a buffer.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}

// A hidden copy beside the target, with the target's bytes, mode and (where allowed) owner.
Failure makeCopy(const QByteArray& target, const struct stat& info, QByteArray& copyPath) {
    const int slash = target.lastIndexOf('/');
    QByteArray pattern = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".velmora-XXXXXX";
    const int to = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (to < 0) {
        return failure(TagWriteError::Kind::writeFailed, systemError("Cannot create a copy of the file"));
    }
    copyPath = pattern;
    const int from = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    bool ok = from >= 0 && copyAll(from, to);
    const int savedErrno = errno;
    if (from >= 0) {
        ::close(from);
    }
    ok = ok && ::fchmod(to, info.st_mode & 07777) == 0;
    (void)!::fchown(to, info.st_uid, info.st_gid); // only root may give a file away; the mode is what counts
    ok = ::close(to) == 0 && ok;
    if (!ok) {
        errno = savedErrno ? savedErrno : errno;
        return failure(TagWriteError::Kind::writeFailed, systemError("Cannot copy the file"));
    }
    return std::nullopt;
}

// The edited copy's bytes on disk before the rename, so a crash leaves the old file or the new one.
bool flush(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void flushFolder(const QByteArray& file) {
    const int fd =
        ::open(file.left(file.lastIndexOf('/') + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<TagWriteError> SafeFileReplacement::replace(const QString& path, const Edit& edit) {
    const std::optional<QByteArray> target = resolved(FilePathCodec::encode(path));
    struct stat info {};
    if (!target || ::stat(target->constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return failure(TagWriteError::Kind::cannotRead, QStringLiteral("The file does not exist"));
    }
    if (!writable(*target, info)) {
        return failure(TagWriteError::Kind::notWritable, QStringLiteral("The file is read-only"));
    }
    QByteArray copy;
    Failure failed = makeCopy(*target, info, copy);
    if (!failed) {
        failed = edit(FilePathCodec::decode(copy));
    }
    if (!failed && !flush(copy)) {
        failed = failure(TagWriteError::Kind::writeFailed, systemError("Cannot write the file to disk"));
    }
    if (!failed && ::rename(copy.constData(), target->constData()) != 0) {
        failed = failure(TagWriteError::Kind::writeFailed, systemError("Cannot replace the file"));
    }
    if (failed) {
        if (!copy.isEmpty()) {
            ::unlink(copy.constData());
        }
        return failed;
    }
    flushFolder(*target);
    return std::nullopt;
}
