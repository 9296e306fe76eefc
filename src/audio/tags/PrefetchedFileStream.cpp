/*
 * Serves reads of one open file from three places: a block read at the open, a block at the end
 * read on demand, and the disk for what lies between. Both readBlock() and readAt() go through
 * copyOut(), which picks the place for each stretch, and readFile() does the actual disk reads.
 * Only readBlock() and seek() move the position.
 */
#include "audio/tags/PrefetchedFileStream.h"

#include "shared/FileModifiedTime.h"
#include "shared/FilePathCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Result<std::unique_ptr<PrefetchedFileStream>> PrefetchedFileStream::open(const QString& path) {
    using Opened = Result<std::unique_ptr<PrefetchedFileStream>>;
    QByteArray encoded = FilePathCodec::encode(path);
    // One open and one fstat: a scan reads thousands of files and each system call counts.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Opened::failure(errno == ENOENT ? QStringLiteral("Not a file")
                                               : QStringLiteral("Cannot open the file"));
    }
    struct stat info {};
    // If fstat fails, `info` is still all zero, so it does not count as regular and the error is
    // "Not a file".
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        const bool regular = S_ISREG(info.st_mode);
        ::close(fd);
        return Opened::failure(regular ? QStringLiteral("The file is empty") : QStringLiteral("Not a file"));
    }
    // From here the stream owns the descriptor, so the failure return below closes it through the
    // destructor.
    std::unique_ptr<PrefetchedFileStream> stream(new PrefetchedFileStream(
        fd, static_cast<long>(info.st_size), modifiedMilliseconds(info), std::move(encoded)));
    const qint64 headSize = std::min<qint64>(info.st_size, kHeadBytes);
    stream->head_ = QByteArray(headSize, Qt::Uninitialized);
    const qint64 got = stream->readFile(0, headSize, stream->head_.data());
    // Negative only when not a single byte could be read; a partial head is kept.
    if (got < 0) {
        return Opened::failure(QStringLiteral("Cannot read the file"));
    }
    stream->head_.truncate(got); // a file that shrank since the fstat
    return Opened(std::move(stream));
}

PrefetchedFileStream::PrefetchedFileStream(int fd, long length, qint64 modifiedMs, QByteArray encodedPath)
    : fd_(fd), length_(length), modifiedMs_(modifiedMs), encodedPath_(std::move(encodedPath)) {}

PrefetchedFileStream::~PrefetchedFileStream() {
    ::close(fd_);
}

std::optional<QByteArray> PrefetchedFileStream::readAt(qint64 offset, qint64 size) const {
    // Comparing with `length_ - offset` avoids an overflow in `offset + size`. With a length of
    // 1000, 10 bytes at 990 pass and 11 do not.
    if (offset < 0 || size < 0 || offset > length_ || size > length_ - offset) {
        return std::nullopt;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    if (copyOut(offset, size, bytes.data()) != size) {
        return std::nullopt;
    }
    return bytes;
}

TagLib::ByteVector PrefetchedFileStream::readBlock(unsigned long length) {
    if (position_ >= length_ || length == 0) {
        return TagLib::ByteVector();
    }
    // Cut to what is left: at position 900 of 1000, a request for 1024 becomes 100.
    const auto wanted =
        static_cast<unsigned>(std::min<qint64>(static_cast<qint64>(length), length_ - position_));
    TagLib::ByteVector block(wanted);
    const qint64 got = copyOut(position_, wanted, block.data());
    block.resize(static_cast<unsigned>(std::max<qint64>(got, 0)));
    // Moves by the bytes really read, so after a short read tell() still matches the data handed
    // out.
    position_ += static_cast<long>(block.size());
    return block;
}

void PrefetchedFileStream::seek(long offset, Position p) {
    // An offset from the end is normally negative: -128 in a file of 1000 bytes leads to 872. A
    // position past the end is accepted, and readBlock() then returns nothing.
    const long base = p == Beginning ? 0 : p == Current ? position_ : length_;
    // As fseek: a position before the start is refused and the stream stays where it was.
    if (base + offset >= 0) {
        position_ = base + offset;
    }
}

// Each pass copies one stretch. In a file of 100000 bytes, 31000 bytes at 65000 come as 536 from
// the head, 30368 from disk up to 95904, and 96 from the tail.
qint64 PrefetchedFileStream::copyOut(qint64 offset, qint64 size, char* to) const {
    const qint64 tailStart = std::max<qint64>(length_ - kTailBytes, 0);
    qint64 done = 0;
    while (done < size) {
        const qint64 at = offset + done;
        if (at < head_.size()) {
            const qint64 n = std::min(size - done, head_.size() - at);
            std::memcpy(to + done, head_.constData() + at, static_cast<std::size_t>(n));
            done += n;
            continue;
        }
        if (at >= tailStart && !tail_) {
            QByteArray tail(length_ - tailStart, Qt::Uninitialized);
            // Kept only when complete, since the copy below relies on its full size; otherwise the
            // disk read further down takes over.
            if (readFile(tailStart, tail.size(), tail.data()) == tail.size()) {
                tail_ = std::move(tail);
            }
        }
        if (at >= tailStart && tail_) {
            const qint64 n = std::min(size - done, length_ - at);
            std::memcpy(to + done, tail_->constData() + (at - tailStart), static_cast<std::size_t>(n));
            done += n;
            continue;
        }
        // Stops at the tail's start so that the next pass can use the cached tail.
        const qint64 n = at < tailStart ? std::min(size - done, tailStart - at) : size - done;
        const qint64 got = readFile(at, n, to + done);
        if (got <= 0) {
            break;
        }
        done += got;
        // readFile() has already retried partial reads, so a short count means the end or an
        // error.
        if (got < n) {
            break;
        }
    }
    return done;
}

// pread takes its offset as an argument, so disk reads depend on neither position_ nor the
// descriptor's own offset.
qint64 PrefetchedFileStream::readFile(qint64 offset, qint64 size, char* to) const {
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd_, to + done, static_cast<std::size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Bytes read before an error still count; -1 means that none were.
            return done > 0 ? done : -1;
        }
        // The file may now be shorter than the length noted at the open.
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}
