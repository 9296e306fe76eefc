#pragma once

#include <QByteArray>

// The shape of a FLAC file's bytes, read here without TagLib so that a test can check what a tag
// writer did to the metadata blocks and that the audio frames behind them came through unchanged.
namespace FlacStreamBytes {

struct Layout {
    qint64 audioStart = -1; // from "fLaC"
    int lastBlockType = -1;
    qint64 lastBlockLength = -1;
    int paddingBlocks = 0;
};

inline Layout layoutOf(const QByteArray& bytes) {
    Layout layout;
    if (!bytes.startsWith("fLaC")) {
        return layout;
    }
    for (qint64 offset = 4; offset + 4 <= bytes.size();) {
        const auto* header = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
        const qint64 length = (qint64(header[1]) << 16) | (header[2] << 8) | header[3];
        layout.paddingBlocks += (header[0] & 0x7F) == 1 ? 1 : 0;
        offset += 4 + length;
        if (header[0] & 0x80) {
            layout.audioStart = offset;
            layout.lastBlockType = header[0] & 0x7F;
            layout.lastBlockLength = length;
            return layout;
        }
    }
    return layout;
}

// The frames after the metadata, also behind an ID3v2 tag; empty when there is no FLAC stream.
inline QByteArray audioFrames(const QByteArray& bytes) {
    const qint64 flac = bytes.indexOf("fLaC");
    const qint64 start = flac < 0 ? -1 : layoutOf(bytes.mid(flac)).audioStart;
    return start < 0 ? QByteArray() : bytes.mid(flac + start);
}

} // namespace FlacStreamBytes
