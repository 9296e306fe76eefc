/*
 * Copies byte ranges between file descriptors, first with copy_file_range and, once the kernel
 * refuses, with pread and write. Both loops in `append` advance the same `in`, so the fallback
 * resumes where the kernel stopped. The source's own file position is neither used nor moved.
 */
#include "audio/tags/FileRangeCopy.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Errors that rule out an in-kernel copy for these files but not an ordinary read and write.
bool kernelRefuses(int error) { return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL; }

} // namespace

bool FileRangeCopy::writeAll(int fd, const char* data, qint64 count) {
    while (count > 0) {
        // A write may take only part of the data, so the loop goes on with the rest.
        const ssize_t put = ::write(fd, data, size_t(count));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        count -= put;
    }
    return true;
}

bool FileRangeCopy::append(int from, qint64 offset, qint64 end, int to) {
    loff_t in = offset;
    while (in < end) {
        const ssize_t copied = ::copy_file_range(from, &in, to, nullptr, size_t(end - in), 0);
        if (copied > 0 || (copied < 0 && errno == EINTR)) {
            continue;
        }
        if (copied == 0 || !kernelRefuses(errno)) {
            return false; // the file shrank under us, or a real error
        }
        break;
    }
    QByteArray buffer(in < end ? 1 << 16 : 0, Qt::Uninitialized);
    while (in < end) {
        const ssize_t got = ::pread(from, buffer.data(), size_t(std::min<qint64>(buffer.size(), end - in)), in);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || !writeAll(to, buffer.constData(), got)) {
            return false;
        }
        in += got;
    }
    return true;
}

bool FileRangeCopy::appendAll(int from, int to) {
    struct stat info {};
    return ::fstat(from, &info) == 0 && append(from, 0, info.st_size, to);
}
