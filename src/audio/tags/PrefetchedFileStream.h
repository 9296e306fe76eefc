#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <taglib/tiostream.h>

// A read-only TagLib stream over a regular file whose first bytes are read once, at the open: the
// container is told from them and the tag readers parse them from memory, so a file is not read
// twice to learn its format. The length comes from the open's fstat: TagLib asks for it before
// nearly every read, which the library's own stream answers with a seek to the end and back. The
// last bytes (ID3v1, APE footers, the end of the last frame) are read once when first asked for.
class PrefetchedFileStream : public TagLib::IOStream {
public:
    static constexpr long kHeadBytes = 64 * 1024;
    static constexpr long kTailBytes = 4 * 1024;

    static Result<std::unique_ptr<PrefetchedFileStream>> open(const QString& path);
    ~PrefetchedFileStream() override;
    PrefetchedFileStream(const PrefetchedFileStream&) = delete;
    PrefetchedFileStream& operator=(const PrefetchedFileStream&) = delete;

    // The file's length as the open found it.
    qint64 size() const { return length_; }
    // Its last modification, in milliseconds since the epoch, as the open found it.
    qint64 modifiedMs() const { return modifiedMs_; }
    // The file's first min(length, kHeadBytes) bytes.
    const QByteArray& head() const { return head_; }
    // Exactly `size` bytes at `offset`, or nothing when the file holds fewer there or a read fails.
    // Does not move the stream's position.
    std::optional<QByteArray> readAt(qint64 offset, qint64 size) const;

    TagLib::FileName name() const override { return encodedPath_.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long) override {}

private:
    PrefetchedFileStream(int fd, long length, qint64 modifiedMs, QByteArray encodedPath);
    // Up to `size` bytes at `offset` into `to`; how many were read (fewer only at the end or on error).
    qint64 copyOut(qint64 offset, qint64 size, char* to) const;
    qint64 readFile(qint64 offset, qint64 size, char* to) const;

    const int fd_;
    const long length_;
    const qint64 modifiedMs_;
    const QByteArray encodedPath_;
    QByteArray head_;
    mutable std::optional<QByteArray> tail_; // the last min(length, kTailBytes) bytes, once asked for
    long position_ = 0;
};
