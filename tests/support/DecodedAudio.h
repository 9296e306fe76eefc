#pragma once

#include <QString>

#include <vector>

// A whole file decoded by our own decoders, for comparing what was played with what was stored.
namespace DecodedAudio {

// Every sample, frames interleaved; empty (with a test failure) when the file cannot be opened.
std::vector<float> interleaved(const QString& path, int* channels = nullptr);
// The first channel only.
std::vector<float> firstChannel(const QString& path);

} // namespace DecodedAudio
