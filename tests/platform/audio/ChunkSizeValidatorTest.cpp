/*
 * Builds small audio files in memory and checks which ones the validator lets through. The helpers
 * assemble chunks whose declared size can differ from the data that follows, which is the lie
 * under test. Sizes of metadata must fit the file, while sound data may be cut short or, in CAF,
 * of unknown length.
 */
#include "platform/audio/ChunkSizeValidator.h"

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

// The declared size goes in unchecked, so a case can claim gigabytes over two bytes. Data of odd
// length gets a zero byte of padding that the size does not count: "abc" takes 12 + 4 bytes.
QByteArray chunk(const char* id, const QByteArray& data, quint64 declared) {
    QByteArray bytes = QByteArray(id, 4) + be64(declared) + data;
    if (data.size() & 1) bytes += '\0';
    return bytes;
}
QByteArray chunk(const char* id, const QByteArray& data) { return chunk(id, data, data.size()); }

// The size covers the four bytes of "DSD " as well as the body, but not the 12 bytes before them.
QByteArray dff(const QByteArray& body) { return "FRM8" + be64(4 + body.size()) + "DSD " + body; }

// The header is 4 + 3 x 8 = 28 bytes. The metadata offset counts from the start of the file, so 28
// points at whatever rest begins with, and 0 means no metadata.
QByteArray dsf(quint64 metadataOffset, const QByteArray& rest) {
    return "DSD " + le64(28) + le64(28 + rest.size()) + le64(metadataOffset) + rest;
}

// The length is given because the header holds zero bytes, at which a plain string would end.
QByteArray caf(const QByteArray& chunks) { return QByteArray("caff\0\1\0\0", 8) + chunks; }

QByteArray id3(quint32 declared) {
    QByteArray header("ID3\4\0\0", 6);
    // Four bytes of seven bits each, highest first: 4 becomes 00 00 00 04, and 0x0FFFFFFF becomes
    // 7F 7F 7F 7F, the largest size a tag can claim.
    for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((declared >> shift) & 0x7F);
    return header;
}

bool accepted(const QByteArray& bytes, AudioContainer container) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ChunkSizeValidator::check(buffer, container).ok();
}

TEST(ChunkSizeValidator, RefusesMetadataThatClaimsMoreThanTheFile) {
    const QByteArray fmt(52, 'f');
    const QByteArray prop = chunk("PROP", "SND " + chunk("FS  ", QByteArray(4, '\1')) + chunk("CHNL", "\0\2SLFTSRGT"));
    // The same all-ones size is accepted for CAF "data", where it means unknown length, and
    // refused for "info", where it is just -1.
    const struct {
        const char* name;
        QByteArray bytes;
        AudioContainer container;
        bool accepted;
    } cases[] = {
        {"DFF as written", dff(prop + chunk("DIIN", chunk("DITI", "\0\0\0\4Name")) + chunk("DSD ", QByteArray(64, 'x'))),
         AudioContainer::Dff, true},
        {"DFF cut inside its sound data", dff(prop + chunk("DSD ", QByteArray(64, 'x'), 1u << 30)), AudioContainer::Dff,
         true},
        {"DFF title claiming gigabytes", dff(chunk("DIIN", chunk("DITI", "ab", 3ull << 30))), AudioContainer::Dff, false},
        {"DFF property chunk past the end", dff(chunk("PROP", "SND ", 1ull << 40)), AudioContainer::Dff, false},
        {"DFF not of DSD form", QByteArray("FRM8") + be64(4) + "AIFF", AudioContainer::Dff, false},
        {"DSF without metadata", dsf(0, "fmt " + le64(52) + fmt), AudioContainer::Dsf, true},
        {"DSF with a sound ID3v2 tag", dsf(28 + 60, "fmt " + le64(52) + fmt + id3(4) + "TIT2"), AudioContainer::Dsf, true},
        {"DSF metadata pointer past the end", dsf(1ull << 40, {}), AudioContainer::Dsf, false},
        {"DSF ID3v2 tag claiming 256 MB", dsf(28, id3(0x0FFFFFFF)), AudioContainer::Dsf, false},
        {"CAF as written", caf(chunk("desc", QByteArray(32, 'd')) + chunk("data", QByteArray(16, 's'))),
         AudioContainer::Caf, true},
        {"CAF data of unknown length", caf(chunk("data", QByteArray(16, 's'), ~0ull)), AudioContainer::Caf, true},
        {"CAF magic cookie claiming gigabytes", caf(chunk("kuki", "abc", 1ull << 33)), AudioContainer::Caf, false},
        {"CAF negative chunk size", caf(chunk("info", "abc", ~0ull)), AudioContainer::Caf, false},
        {"AAC with a sound ID3v2 tag", id3(4) + "TIT2" + "\xFF\xF1", AudioContainer::Adts, true},
        {"AAC ID3v2 tag claiming 256 MB", id3(0x0FFFFFFF) + "\xFF\xF1", AudioContainer::Adts, false},
        {"AAC APE tag claiming 4 GB", QByteArray("\xFF\xF1") + "APETAGEX" + QByteArray("\xD0\7\0\0\xFF\xFF\xFF\xFF", 8) +
                                          QByteArray(16, '\0'),
         AudioContainer::Adts, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepted(c.bytes, c.container), c.accepted) << c.name;
    }
}

TEST(ChunkSizeValidator, StopsAtAnEndlessListOfEmptyChunks) {
    QByteArray chunks;
    // Each chunk is a bare 12-byte header with a true size of 0, so the 60008 bytes are consistent
    // and only the number of chunks can be the reason to refuse.
    for (int i = 0; i < 5000; ++i) chunks += chunk("free", {});
    EXPECT_FALSE(accepted(caf(chunks), AudioContainer::Caf));
}

} // namespace
