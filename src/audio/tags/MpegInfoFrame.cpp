#include "audio/tags/MpegInfoFrame.h"

#include <algorithm>

namespace {

// The decoder's own delay: a Layer III decoder's output lags its input by this many samples, which a
// gapless decoder skips besides the encoder's delay.
constexpr std::int64_t kDecoderDelay = 529;

quint32 bigEndian(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// CRC-16 (polynomial 0x8005, bits reflected, starting at 0) as the LAME extension stores it.
quint16 crc16(const QByteArray& bytes, int count) {
    quint16 crc = 0;
    for (int i = 0; i < count; ++i) {
        crc ^= quint8(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        }
    }
    return crc;
}

} // namespace

std::optional<MpegInfoFrame::Length> MpegInfoFrame::parse(const QByteArray& frame) {
    if (frame.size() < 4 || quint8(frame[0]) != 0xFF || (quint8(frame[1]) & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version = (quint8(frame[1]) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (quint8(frame[1]) >> 1) & 3;   // 1: Layer III
    const bool noCrc = quint8(frame[1]) & 1;
    const int rateIndex = (quint8(frame[2]) >> 2) & 3;
    if (version == 1 || layer != 1 || !noCrc || rateIndex == 3) {
        return std::nullopt;
    }
    static constexpr int kRates[] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int sampleRate = kRates[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    const bool mono = ((quint8(frame[3]) >> 6) & 3) == 3;
    const int xing = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (frame.size() < xing + 12) {
        return std::nullopt;
    }
    const QByteArray tag = frame.mid(xing, 4);
    const quint32 flags = bigEndian(frame, xing + 4);
    if ((tag != "Info" && tag != "Xing") || !(flags & 1)) {
        return std::nullopt;
    }
    const std::int64_t frames = bigEndian(frame, xing + 8);
    const int lame = xing + 12 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (frame.size() < lame + 36 ||
        crc16(frame, lame + 34) != ((quint8(frame[lame + 34]) << 8) | quint8(frame[lame + 35]))) {
        return std::nullopt;
    }
    const std::int64_t delay = (quint8(frame[lame + 21]) << 4) | (quint8(frame[lame + 22]) >> 4);
    const std::int64_t padding = ((quint8(frame[lame + 22]) & 0x0F) << 8) | quint8(frame[lame + 23]);
    // The decoder ends where the padding starts, but never past the last frame it decodes.
    const std::int64_t samples = frames * (mpeg1 ? 1152 : 576) - delay - std::max(padding, kDecoderDelay);
    if (frames <= 0 || samples <= 0) {
        return std::nullopt;
    }
    return Length{samples, sampleRate};
}
