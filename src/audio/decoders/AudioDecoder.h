#pragma once

#include "shared/Result.h"

#include <QString>

#include <cstdint>
#include <memory>

// What a decoder knows about its stream once it is open.
struct AudioStreamInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitDepth = 0;              // bits per sample of the source, 0 when the codec has none (lossy)
    std::int64_t totalFrames = -1; // exact, after encoder delay and padding are removed; -1 unknown
    double duration = 0;           // seconds
    std::int64_t bitrate = 0;      // kbit/s, 0 when unknown
    QString formatName;            // "FLAC", "MP3", "Vorbis" ...
};

// Decodes one audio file to float frames at its own rate and channel count. One implementation per
// library; open() picks one by extension, confirms it by content and falls back to FFmpeg.
// Not thread-safe: one thread uses a decoder at a time (the player's decode thread).
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);

    virtual const AudioStreamInfo& info() const = 0;
    // Reads up to `frames` interleaved frames into `out` (frames * channels floats in [-1, 1]).
    // Returns the frames read; 0 means the end of the stream.
    virtual Result<std::int64_t> read(float* out, std::int64_t frames) = 0;
    // Positions the stream so the next read starts exactly at `frame`.
    virtual Status seek(std::int64_t frame) = 0;
    virtual std::int64_t position() const = 0;

    // Planar form of read: one buffer per channel.
    Result<std::int64_t> readPlanar(float* const* channels, std::int64_t frames);
};
