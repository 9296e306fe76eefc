#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What an audio file says about its stream, without decoding it. Each value may be missing.
struct AudioProperties {
    std::optional<double> duration;   // seconds
    std::optional<double> bitrate;    // kbit/s
    std::optional<double> sampleRate; // Hz
    std::optional<std::uint32_t> channelCount;
    std::optional<std::int64_t>
        bitDepth;       // bits per sample; only for formats that keep one (lossless, PCM, DSD)
    QString formatName; // the container or codec as found in the file: "FLAC", "MP3", "Opus" ...
};
