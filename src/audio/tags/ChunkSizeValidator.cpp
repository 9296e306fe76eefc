/*
 * Walks the chunk or object headers of a container and compares each declared size with the bytes
 * that can really hold it. `check` picks the walker; each one reads a fixed head, then steps from
 * header to header by offset, and nested lists recurse with the parent's data end as their limit.
 * Payloads are not loaded, except the items of an APE tag, whose lengths have to be followed one
 * by one. The functions share nothing but the device, whose position is moved by the reads, so a
 * caller must seek again before reading on.
 */
#include "audio/tags/ChunkSizeValidator.h"

#include <QIODevice>
#include <QtEndian>

namespace {

// Enough for any real file's chunk list; a crafted one with millions of empty chunks stops here.
constexpr int kMaxChunks = 4096;
// The outermost list is depth 0, so depths 0 to 4 are walked and a list at depth 5 is refused;
// this bounds the recursion.
constexpr int kMaxDepth = 4;

Status damaged() {
    return Status::failure(
        QStringLiteral("The file is damaged: a part of it claims more bytes than the file holds"));
}

// A failed seek gives an empty array and a read near the end gives a short one, so callers test
// the size before they index into it.
QByteArray readAt(QIODevice& file, qint64 offset, qint64 size) {
    return file.seek(offset) ? file.read(size) : QByteArray();
}

// The caller must make sure that eight bytes exist from `at` on; nothing is checked here.
quint64 be64(const QByteArray& bytes, int at) {
    return qFromBigEndian<quint64>(bytes.constData() + at);
}
quint64 le64(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

// ASF object GUIDs as stored (little-endian fields), and the smallest record each counted list holds.
const QByteArray kAsfHeaderExtension("\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
struct CountedList {
    QByteArray guid;
    int minRecord; // bytes; the 16-bit count comes first
};
const CountedList kAsfCountedLists[] = {
    // Extended Content Description: name length, value type, value length.
    {QByteArray("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16), 6},
    // Metadata and Metadata Library: language, stream, name length, type, data length.
    {QByteArray("\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA", 16), 12},
    {QByteArray("\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54", 16), 12},
};

} // namespace

Status ChunkSizeValidator::check(QIODevice& file, AudioContainer container) {
    switch (container) {
    case AudioContainer::Dff:
        return checkDff(file);
    case AudioContainer::Dsf:
        return checkDsf(file);
    case AudioContainer::Caf:
        return checkCaf(file);
    case AudioContainer::Asf:
        return checkAsf(file);
    case AudioContainer::Adts: {
        // The tag in front and the tag at the end are checked independently, and the first failure
        // is the one returned.
        const Status id3 = checkId3v2At(file, 0);
        return id3 ? checkTrailingApe(file) : id3;
    }
    // Containers without a walker pass unexamined, so success says nothing about their sizes.
    default:
        return Status::success();
    }
}

Status ChunkSizeValidator::checkDff(QIODevice& file) {
    const QByteArray head = readAt(file, 0, 16);
    // The head is a 4-byte id, an 8-byte size and a 4-byte form type, which is why the chunk list
    // starts at byte 16.
    if (head.size() < 16 || !head.startsWith("FRM8") || head.mid(12, 4) != "DSD ") {
        return Status::failure(QStringLiteral("Not a DSDIFF file"));
    }
    // A truncated file keeps its original form size; only what is really there is walked.
    const qint64 end =
        static_cast<qint64>(std::min<quint64>(be64(head, 4) + 12, static_cast<quint64>(file.size())));
    return checkDffChunks(file, 16, end, 0);
}

// Walks the chunks in [begin, end), each a 4-byte id and an 8-byte big-endian size that leaves out
// this 12-byte header. Fewer than 12 bytes left over end the list without an error.
Status ChunkSizeValidator::checkDffChunks(QIODevice& file, qint64 begin, qint64 end, int depth) {
    if (depth > kMaxDepth) {
        return damaged();
    }
    qint64 at = begin;
    for (int count = 0; at + 12 <= end; ++count) {
        // The count belongs to one list, not to the whole file; every nested list starts again at
        // 0.
        if (count > kMaxChunks)
            return damaged();
        const QByteArray header = readAt(file, at, 12);
        if (header.size() < 12)
            return damaged();
        const QByteArray id = header.left(4);
        const quint64 size = be64(header, 4);
        const qint64 dataStart = at + 12;
        const bool sound = id == "DSD " || id == "DST ";
        // The loop condition keeps `end - dataStart` at zero or more. Comparing unsigned matters:
        // a size of 2^63 or more would turn negative as qint64 and slip through.
        if (size > static_cast<quint64>(end - dataStart)) {
            return sound ? Status::success() : damaged();
        }
        const qint64 dataEnd = dataStart + static_cast<qint64>(size);
        if (id == "PROP" || id == "DIIN") {
            // PROP has a 4-byte type before its chunks, while those of DIIN start at once. A PROP
            // shorter than 4 bytes puts `inner` past `dataEnd`, and the nested loop then does not
            // run.
            const qint64 inner = id == "PROP" ? dataStart + 4 : dataStart;
            if (const Status status = checkDffChunks(file, inner, dataEnd, depth + 1); !status)
                return status;
        }
        at = dataEnd + (size & 1); // chunks are padded to an even length
    }
    return Status::success();
}

Status ChunkSizeValidator::checkDsf(QIODevice& file) {
    const QByteArray head = readAt(file, 0, 28);
    if (head.size() < 28 || !head.startsWith("DSD ")) {
        return Status::failure(QStringLiteral("Not a DSF file"));
    }
    // Bytes 20 to 27 hold the little-endian file offset of the ID3v2 tag; zero means that there is
    // none.
    const quint64 metadata = le64(head, 20);
    if (metadata == 0) {
        return Status::success();
    }
    // An offset equal to the file size is refused too, since no byte is left there. Passing this
    // test also makes the cast to qint64 below lossless.
    if (metadata >= static_cast<quint64>(file.size())) {
        return damaged();
    }
    return checkId3v2At(file, static_cast<qint64>(metadata));
}

Status ChunkSizeValidator::checkCaf(QIODevice& file) {
    const QByteArray head = readAt(file, 0, 8);
    if (head.size() < 8 || !head.startsWith("caff")) {
        return Status::failure(QStringLiteral("Not a CAF file"));
    }
    const qint64 end = file.size();
    qint64 at = 8;
    for (int count = 0; at + 12 <= end; ++count) {
        if (count > kMaxChunks)
            return damaged();
        const QByteArray header = readAt(file, at, 12);
        if (header.size() < 12)
            return damaged();
        // Read as signed so that the all-ones marker becomes -1. Other negative sizes are refused
        // below, even for the sound data.
        const auto size = static_cast<qint64>(be64(header, 4));
        const bool data = header.startsWith("data");
        // The sound data may have size -1 ("to the end") and may be cut short.
        if (data && (size == -1 || size > end - at - 12))
            return Status::success();
        if (size < 0 || size > end - at - 12)
            return damaged();
        // No padding byte is added here, unlike in the DFF walk.
        at += 12 + size;
    }
    return Status::success();
}

// Only the 10-byte tag header is read. A length of zero or less passes, as there is then no tag
// size to compare.
Status ChunkSizeValidator::checkId3v2At(QIODevice& file, qint64 offset) {
    const qint64 length = AudioFileSniffer::id3v2TagLength(readAt(file, offset, 10));
    if (length > 0 && length > file.size() - offset) {
        return damaged();
    }
    return Status::success();
}

// Looks for the 32-byte APE footer at the very end, then 128 bytes earlier, where it sits when an
// ID3v1 tag follows. In a 1000-byte file those are offsets 968 and 840. The first footer found
// decides the result.
Status ChunkSizeValidator::checkTrailingApe(QIODevice& file) {
    const qint64 size = file.size();
    for (const qint64 tail : {qint64(0), qint64(128)}) {
        const qint64 footer = size - tail - 32;
        if (footer < 0)
            continue;
        const QByteArray bytes = readAt(file, footer, 32);
        if (bytes.size() != 32 || !bytes.startsWith("APETAGEX"))
            continue;
        // The tag size counts the items and the footer; the item count comes after it.
        const quint32 tagSize = qFromLittleEndian<quint32>(bytes.constData() + 12);
        const quint32 items = qFromLittleEndian<quint32>(bytes.constData() + 16);
        // `footer + 32` is where the tag ends, so a larger size would start before the file. A
        // size of 32 is a tag without items. With the footer at 968 and a size of 132, the items
        // are the 100 bytes from 868.
        if (tagSize < 32 || tagSize > static_cast<quint64>(footer + 32))
            return damaged();
        return checkApeItems(readAt(file, footer + 32 - tagSize, tagSize - 32), items);
    }
    return Status::success();
}

// Each item: value length, flags, a key ended by a zero byte, the value. FFmpeg allocates each value
// at its stated length before reading it.
Status ChunkSizeValidator::checkApeItems(const QByteArray& items, quint32 count) {
    qsizetype at = 0;
    // The count comes from the file, but each accepted item uses at least 9 bytes, so the data
    // bounds the loop.
    for (quint32 i = 0; i < count; ++i) {
        // The smallest item is 4 bytes of length, 4 of flags and the zero byte that ends an empty
        // key.
        if (items.size() - at < 9)
            return damaged();
        const quint32 length = qFromLittleEndian<quint32>(items.constData() + at);
        const qsizetype keyEnd = items.indexOf('\0', at + 8);
        // In a 20-byte buffer with the key's zero byte at 13, 6 bytes remain, so a stated length
        // of 7 is refused.
        if (keyEnd < 0 || length > static_cast<quint64>(items.size() - keyEnd - 1))
            return damaged();
        at = keyEnd + 1 + static_cast<qsizetype>(length);
    }
    return Status::success();
}

Status ChunkSizeValidator::checkAsf(QIODevice& file) {
    const QByteArray head = readAt(file, 0, 30);
    if (head.size() < 30) {
        return damaged();
    }
    // This size includes the 30-byte head, so it is also the offset at which the object list ends.
    const quint64 size = le64(head, 16);
    if (size < 30 || size > static_cast<quint64>(file.size())) {
        return damaged();
    }
    return checkAsfObjects(file, 30, static_cast<qint64>(size), 0);
}

Status ChunkSizeValidator::checkAsfObjects(QIODevice& file, qint64 begin, qint64 end, int depth) {
    if (depth > kMaxDepth) {
        return damaged();
    }
    qint64 at = begin;
    for (int count = 0; at + 24 <= end; ++count) {
        if (count > kMaxChunks)
            return damaged();
        const QByteArray header = readAt(file, at, 26);
        // 26 bytes are requested to get a record count as well, but an object with no content at
        // the end of the file has only 24.
        if (header.size() < 24)
            return damaged();
        const quint64 size = le64(header, 16);
        // An ASF size includes its own 24-byte header. The lower bound also guarantees that `at`
        // moves forward.
        if (size < 24 || size > static_cast<quint64>(end - at))
            return damaged();
        const QByteArray guid = header.left(16);
        if (guid == kAsfHeaderExtension) {
            // Reserved GUID and word, then a 32-bit length of the objects inside.
            if (size < 46)
                return damaged();
            if (const Status inner =
                    checkAsfObjects(file, at + 46, at + static_cast<qint64>(size), depth + 1);
                !inner)
                return inner;
        }
        for (const CountedList& list : kAsfCountedLists) {
            if (guid != list.guid)
                continue;
            if (header.size() < 26)
                return damaged();
            // Ten 12-byte records need 26 + 120 = 146 bytes, so an object of 100 bytes that counts
            // ten is refused. A 16-bit count cannot overflow the product.
            const quint64 records = qFromLittleEndian<quint16>(header.constData() + 24);
            if (26 + records * static_cast<quint64>(list.minRecord) > size)
                return damaged();
        }
        at += static_cast<qint64>(size);
    }
    return Status::success();
}
