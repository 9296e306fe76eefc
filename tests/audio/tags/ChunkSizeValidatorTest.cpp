/*
 * Builds small container files in memory and checks whether ChunkSizeValidator::check accepts or
 * refuses them. The helpers nest: chunks, tags and items are joined into a body, and an outer
 * helper puts the container's header around it. Several of them take the declared size apart from
 * the data, so that a case can claim far more than it holds. The finished bytes go through
 * `accepted`, which reduces the outcome to a yes or no that the tables compare.
 */
#include "audio/tags/ChunkSizeValidator.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray be64(quint64 value) {
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray le64(quint64 value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The declared size is written as given, whatever the data holds. Data of odd length gets a
// padding byte that the size does not count: "abc" takes 12 bytes of header, 3 of data and 1 of
// padding, 16 in all, but declares 3.
QByteArray chunk(const char* id, const QByteArray& data, quint64 declared) {
    QByteArray bytes = QByteArray(id, 4) + be64(declared) + data;
    if (data.size() & 1)
        bytes += '\0';
    return bytes;
}
QByteArray chunk(const char* id, const QByteArray& data) {
    return chunk(id, data, data.size());
}

// The size counts the four bytes of the form type "DSD " and the body, but not the 12 bytes of
// identifier and size before them.
QByteArray dff(const QByteArray& body) {
    return "FRM8" + be64(4 + body.size()) + "DSD " + body;
}

// The header is 4 + 8 + 8 + 8 = 28 bytes long and states its own size, the size of the whole file
// and the metadata position. That position counts from the start of the file, and 0 stands for no
// metadata.
QByteArray dsf(quint64 metadataOffset, const QByteArray& rest) {
    return "DSD " + le64(28) + le64(28 + rest.size()) + le64(metadataOffset) + rest;
}

QByteArray caf(const QByteArray& chunks) {
    // The length is given because the header contains zero bytes, at which a plain string would
    // end.
    return QByteArray("caff\0\1\0\0", 8) + chunks;
}

QByteArray id3(quint32 declared) {
    QByteArray header("ID3\4\0\0", 6);
    // ID3v2 keeps the top bit of each size byte clear, so four bytes carry 4 * 7 = 28 bits. The
    // largest size, 0x0FFFFFFF, becomes 7F 7F 7F 7F, just under 256 MB.
    for (int shift = 21; shift >= 0; shift -= 7)
        header += static_cast<char>((declared >> shift) & 0x7F);
    return header;
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// An APE item is a value size, flags, a key ended by a zero byte, and the value. `item("Title",
// "x")` thus takes 4 + 4 + 5 + 1 + 1 = 15 bytes.
QByteArray item(const char* key, const QByteArray& value, quint32 declared) {
    return le32(declared) + le32(0) + key + QByteArray(1, '\0') + value;
}
QByteArray item(const char* key, const QByteArray& value) {
    return item(key, value, value.size());
}

// An ADTS frame header followed by an APEv2 tag with its footer.
QByteArray aacWithApe(const QByteArray& items, quint32 count, quint32 declaredSize = 0) {
    // The size counts the items and the 32-byte footer, so one item of 15 bytes gives 47. A
    // `declaredSize` of 0 selects this true size and so cannot itself be declared.
    const quint32 size = declaredSize ? declaredSize : items.size() + 32;
    return QByteArray("\xFF\xF1\x50\x80", 4) + items + "APETAGEX" + le32(2000) + le32(size) + le32(count) +
           le32(0) + QByteArray(8, '\0');
}

bool accepted(const QByteArray& bytes, AudioContainer container) {
    // QBuffer wants a pointer to an array it could change, hence the copy of the const argument.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ChunkSizeValidator::check(buffer, container).ok();
}

TEST(ChunkSizeValidator, RefusesMetadataThatClaimsMoreThanTheFile) {
    const QByteArray fmt(52, 'f');
    const QByteArray prop =
        chunk("PROP", "SND " + chunk("FS  ", QByteArray(4, '\1')) + chunk("CHNL", "\0\2SLFTSRGT"));
    // Sound data and metadata are judged differently. A DFF sound chunk that declares 1 GB but
    // holds 64 bytes passes as a recording cut short, while a title that does the same is refused.
    // Likewise the all-ones size, -1 when signed, means unknown length for CAF "data" and is
    // refused for "info".
    const struct {
        const char* name;
        QByteArray bytes;
        AudioContainer container;
        bool accepted;
    } cases[] = {
        {"DFF as written",
         dff(prop + chunk("DIIN", chunk("DITI", "\0\0\0\4Name")) + chunk("DSD ", QByteArray(64, 'x'))),
         AudioContainer::Dff, true},
        {"DFF cut inside its sound data", dff(prop + chunk("DSD ", QByteArray(64, 'x'), 1u << 30)),
         AudioContainer::Dff, true},
        {"DFF title claiming gigabytes", dff(chunk("DIIN", chunk("DITI", "ab", 3ull << 30))),
         AudioContainer::Dff, false},
        {"DFF property chunk past the end", dff(chunk("PROP", "SND ", 1ull << 40)), AudioContainer::Dff,
         false},
        {"DFF not of DSD form", QByteArray("FRM8") + be64(4) + "AIFF", AudioContainer::Dff, false},
        {"DSF without metadata", dsf(0, "fmt " + le64(52) + fmt), AudioContainer::Dsf, true},
        {"DSF with a sound ID3v2 tag", dsf(28 + 60, "fmt " + le64(52) + fmt + id3(4) + "TIT2"),
         AudioContainer::Dsf, true},
        {"DSF metadata pointer past the end", dsf(1ull << 40, {}), AudioContainer::Dsf, false},
        {"DSF ID3v2 tag claiming 256 MB", dsf(28, id3(0x0FFFFFFF)), AudioContainer::Dsf, false},
        {"CAF as written", caf(chunk("desc", QByteArray(32, 'd')) + chunk("data", QByteArray(16, 's'))),
         AudioContainer::Caf, true},
        {"CAF data of unknown length", caf(chunk("data", QByteArray(16, 's'), ~0ull)), AudioContainer::Caf,
         true},
        {"CAF magic cookie claiming gigabytes", caf(chunk("kuki", "abc", 1ull << 33)), AudioContainer::Caf,
         false},
        {"CAF negative chunk size", caf(chunk("info", "abc", ~0ull)), AudioContainer::Caf, false},
        {"AAC with a sound ID3v2 tag", id3(4) + "TIT2" + "\xFF\xF1", AudioContainer::Adts, true},
        {"AAC ID3v2 tag claiming 256 MB", id3(0x0FFFFFFF) + "\xFF\xF1", AudioContainer::Adts, false},
        {"AAC APE tag claiming 4 GB", aacWithApe(item("Title", "x"), 1, 0xFFFFFFF0u), AudioContainer::Adts,
         false},
        {"AAC with a sound APE tag", aacWithApe(item("Title", "x") + item("Artist", "y"), 2),
         AudioContainer::Adts, true},
        {"AAC APE item claiming 1 GB", aacWithApe(item("Title", "x", 1u << 30), 1), AudioContainer::Adts,
         false},
        {"AAC APE tag counting more items than it holds", aacWithApe(item("Title", "x"), 1000),
         AudioContainer::Adts, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepted(c.bytes, c.container), c.accepted) << c.name;
    }
}

// Writes the lowest `bytes` bytes of the value, least significant first: le(6, 2) gives 06 00.
// `bytes` must not exceed 8, the width of the value.
QByteArray le(quint64 value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

QByteArray asfObject(const QByteArray& guid, const QByteArray& body) {
    // An ASF object's size includes its own header, 16 bytes of GUID and 8 of size, so an empty
    // body declares 24.
    return guid + le(24 + body.size(), 8) + body;
}

QByteArray asf(const QList<QByteArray>& objects) {
    const QByteArray header("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const QByteArray body = objects.join();
    // Here the fixed part is 16 + 8 + 4 + 2 = 30 bytes: GUID, size, object count and two reserved
    // bytes.
    return header + le(30 + body.size(), 8) + le(objects.size(), 4) + QByteArray("\1\2", 2) + body;
}

// TagLib reads as many attributes as an object counts, past its end too: such counts are refused.
TEST(ChunkSizeValidator, RefusesAsfAttributeCountsTheObjectCannotHold) {
    const QByteArray extended("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
    const QByteArray metadata("\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA", 16);
    const QByteArray extension("\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
    // The attribute count comes first, in two bytes. The cases below drop it with mid(2) and put
    // 0xFFFF in its place, so the count is the only thing wrong with them.
    const QByteArray oneAttribute =
        le(1, 2) + le(4, 2) + QByteArray("a\0\0\0", 4) + le(0, 2) + le(2, 2) + "x\0";
    const QByteArray metadataRecord =
        le(1, 2) + le(0, 2) + le(0, 2) + le(2, 2) + le(0, 2) + le(2, 4) + "a\0" + "x\0";
    // The header extension has 16 + 2 + 4 = 22 bytes of its own before the nested objects, the
    // last four giving their total size. The validator has to step over these to find the metadata
    // object.
    const auto inExtension = [&](const QByteArray& inner) {
        return asfObject(extension, QByteArray(16, '\0') + le(6, 2) + le(inner.size(), 4) + inner);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"one attribute", asf({asfObject(extended, oneAttribute)}), true},
        {"65535 attributes in 14 bytes", asf({asfObject(extended, le(0xFFFF, 2) + oneAttribute.mid(2))}),
         false},
        {"metadata inside the header extension", asf({inExtension(asfObject(metadata, metadataRecord))}),
         true},
        {"metadata counting 65535 records",
         asf({inExtension(asfObject(metadata, le(0xFFFF, 2) + metadataRecord.mid(2)))}), false},
        {"object larger than the header", asf({extended + le(1 << 20, 8) + oneAttribute}), false},
        {"object smaller than its own header", asf({extended + le(8, 8) + oneAttribute}), false},
        {"header larger than the file", asf({}).replace(16, 8, le(1 << 20, 8)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepted(c.bytes, AudioContainer::Asf), c.accepted) << c.name;
    }
}

TEST(ChunkSizeValidator, StopsAtAnEndlessListOfEmptyChunks) {
    QByteArray chunks;
    // Each empty chunk takes 12 bytes and declares its true size of 0, so no single one claims too
    // much. Only a limit on the number of chunks can refuse these 60,000 bytes.
    for (int i = 0; i < 5000; ++i)
        chunks += chunk("free", {});
    EXPECT_FALSE(accepted(caf(chunks), AudioContainer::Caf));
}

} // namespace
