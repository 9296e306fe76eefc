#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The Xing/Info frame that LAME (and FFmpeg's LAME-compatible writer) put first in an MP3, with its
// LAME extension: the count of audio frames and the encoder's delay and padding, from which the
// length that a gapless decoder plays follows without opening the decoder.
class MpegInfoFrame {
public:
    // How many bytes from the first frame's header parse() looks at.
    static constexpr int kBytesNeeded = 192;

    struct Length {
        std::int64_t samples = 0; // per channel, as the decoder hands them out
        int sampleRate = 0;
    };
    // Nothing unless `frame` starts with a Layer III header without CRC whose frame is an Info frame
    // with a frame count and an intact LAME extension (its checksum matches).
    static std::optional<Length> parse(const QByteArray& frame);
};
