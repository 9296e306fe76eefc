#pragma once

#include <QString>

#include <vector>

// A file decoded by another program (the format's reference decoder), read back from the WAV it
// writes, to check our decoders against.
namespace ReferenceDecoding {

enum class Tool { Flac, Oggdec, Ffmpeg, Mpcdec, Wvunpack, Opusdec, Speexdec, Mpg123 };

struct Pcm {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, in [-1, 1]
    QString error;              // why there are no samples
};

QString toolName(Tool tool);
// Runs the tool on `path` and reads what it wrote.
Pcm decode(Tool tool, const QString& path);
// A WAV file of integer or float samples.
Pcm readWav(const QString& path);

} // namespace ReferenceDecoding
