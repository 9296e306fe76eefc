#pragma once

#include <QString>

#include <optional>

// The short tone the scan benchmarks copy into their generated libraries: 0.2 s of 440 Hz, mono,
// 44.1 kHz, 16 bits, made by the real encoders.
namespace ToneFiles {

struct Made {
    QString flac;
    QString mp3; // empty unless asked for
};

// Writes tone.wav, tone.flac (and tone.mp3) into `folder`; nothing when a tool is missing or fails.
std::optional<Made> make(const QString& folder, bool withMp3);

} // namespace ToneFiles
