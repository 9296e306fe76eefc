#pragma once

#include <QString>

#include <vector>

// A 16-bit stereo WAV of silence with 50 ms bursts of a 1 kHz tone (half of full scale) starting at
// the given seconds: where each burst is heard in a recording tells what was heard when.
namespace BurstFile {

bool write(const QString& path, double seconds, const std::vector<double>& bursts, int sampleRate);

} // namespace BurstFile
