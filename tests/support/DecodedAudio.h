#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class AudioDecoder;

// A whole file decoded by our own decoders, for comparing what was played with what was stored.
namespace DecodedAudio {

// Every sample, frames interleaved; empty (with a test failure) when the file cannot be opened.
std::vector<float> interleaved(const QString& path, int* channels = nullptr);
// The first channel only.
std::vector<float> firstChannel(const QString& path);

// What reads from an open decoder gave: the samples, interleaved, and the error that ended them.
struct Read {
    std::vector<float> samples;
    QString error;
};
// Reads in blocks of `block` frames, at least once, until `atLeast` frames are in or the stream
// ends or fails: a decoder that never ends stops here instead of hanging the test.
Read readFrames(AudioDecoder& decoder, std::int64_t block, std::int64_t atLeast);

} // namespace DecodedAudio
