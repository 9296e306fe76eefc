#pragma once

#include "audio/output/RenderedEngine.h" // kMaxRenderFrames

#include <QString>

// The sample format of one graph connection. Samples always travel as interleaved 32-bit floats
// inside the engine; the common format is what a connection was declared with, so a node can
// refuse what it cannot process.
struct AudioFormat {
    // Numbered as the effect chain's format gate expects (1 = 32-bit float, 2 = 64-bit float).
    enum class CommonFormat { Other = 0, Float32 = 1, Float64 = 2, Int16 = 3, Int32 = 4 };

    CommonFormat commonFormat = CommonFormat::Float32;
    double sampleRate = 0;
    int channels = 0;

    static AudioFormat float32(double sampleRate, int channels) {
        return AudioFormat{CommonFormat::Float32, sampleRate, channels};
    }

    bool isValid() const { return sampleRate > 0 && channels > 0 && channels <= kMaxChannels; }
    bool operator==(const AudioFormat&) const = default;

    QString description() const { return QStringLiteral("%1 Hz, %2 ch").arg(sampleRate).arg(channels); }

    static constexpr int kMaxChannels = 8;
};
