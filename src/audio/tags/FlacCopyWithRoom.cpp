/*
 * Rewrites the front of a FLAC file into a second descriptor: the metadata blocks worth keeping,
 * one fresh padding block, then the rest of the source byte for byte. `readBlocks` maps the
 * metadata first, and the blocks are filtered from that map. Everything that can end in
 * `notPlainFlac` is decided before the first write. Output is strictly sequential, so the order of
 * the writes is the layout of the file.
 */
#include "audio/tags/FlacCopyWithRoom.h"

#include "audio/tags/FileRangeCopy.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr quint8 kPadding = 1;
constexpr quint8 kPicture = 6;
constexpr quint8 kLastBlock = 0x80;
constexpr qint64 kMaxBlock = 0xFFFFFF;

struct Block {
    qint64 offset; // of its 4-byte header
    qint64 length; // of its data
};

quint32 bigEndian(const unsigned char* bytes, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// A short read counts as a failure, so the buffer is complete whenever this returns true.
bool readAt(int fd, qint64 offset, unsigned char* into, size_t count) {
    return ::pread(fd, into, count, offset) == ssize_t(count);
}

// The metadata blocks after "fLaC", or nothing when the file does not start as plain FLAC.
std::optional<std::vector<Block>> readBlocks(int fd, qint64 size) {
    unsigned char magic[4];
    if (!readAt(fd, 0, magic, 4) || QByteArray(reinterpret_cast<char*>(magic), 4) != "fLaC") {
        return std::nullopt;
    }
    std::vector<Block> blocks;
    for (qint64 offset = 4;;) {
        unsigned char header[4];
        // The low seven bits are the block type, and 127 is invalid in FLAC.
        if (!readAt(fd, offset, header, 4) || (header[0] & 0x7F) == 127) {
            return std::nullopt;
        }
        const qint64 length = bigEndian(header + 1, 3);
        if (offset + 4 + length > size) {
            return std::nullopt;
        }
        blocks.push_back({offset, length});
        offset += 4 + length;
        if (header[0] & kLastBlock) {
            return blocks;
        }
    }
}

} // namespace

FlacCopyWithRoom::Outcome FlacCopyWithRoom::copy(int from, int to, qint64 growth,
                                                  std::optional<quint32> droppedPictureType) {
    struct stat info {};
    if (::fstat(from, &info) != 0) {
        return Outcome::failed;
    }
    const std::optional<std::vector<Block>> blocks = readBlocks(from, info.st_size);
    if (!blocks) {
        return Outcome::notPlainFlac;
    }
    std::vector<Block> kept;
    for (const Block& block : *blocks) {
        unsigned char head[8];
        // The picture type is the first four bytes of the data, so eight bytes are read only if
        // the block has that many.
        if (!readAt(from, block.offset, head, block.length >= 4 ? 8 : 4)) {
            return Outcome::failed;
        }
        const quint8 type = head[0] & 0x7F;
        const bool dropped = type == kPicture && droppedPictureType && block.length >= 4 &&
                             bigEndian(head + 4, 4) == *droppedPictureType;
        if (type != kPadding && !dropped) {
            kept.push_back(block);
        }
    }
    const qint64 room = std::max<qint64>(0, growth) + kSlack;
    // A block length has 24 bits, so more room cannot be written as one padding block.
    if (kept.empty() || room > kMaxBlock) {
        return Outcome::notPlainFlac;
    }
    if (!FileRangeCopy::writeAll(to, "fLaC", 4)) {
        return Outcome::failed;
    }
    for (const Block& block : kept) {
        unsigned char header[4];
        // Every kept block loses the last-block flag: the padding block comes last.
        if (!readAt(from, block.offset, header, 4)) {
            return Outcome::failed;
        }
        header[0] &= 0x7F;
        if (!FileRangeCopy::writeAll(to, reinterpret_cast<char*>(header), 4) ||
            !FileRangeCopy::append(from, block.offset + 4, block.offset + 4 + block.length, to)) {
            return Outcome::failed;
        }
    }
    // The length field leaves out the 4-byte header. A growth of 10000 gives a room of 12048, or
    // 0x2F10, stored as 00 2F 10.
    QByteArray padding(int(4 + room), '\0');
    padding[0] = char(kPadding | kLastBlock);
    padding[1] = char((room >> 16) & 0xFF);
    padding[2] = char((room >> 8) & 0xFF);
    padding[3] = char(room & 0xFF);
    // Taken from all the source's blocks, not from `kept`: the last one may have been dropped, and
    // the audio starts behind it.
    const Block& last = blocks->back();
    const bool ok = FileRangeCopy::writeAll(to, padding.constData(), padding.size()) &&
                    FileRangeCopy::append(from, last.offset + 4 + last.length, info.st_size, to);
    return ok ? Outcome::copied : Outcome::failed;
}
