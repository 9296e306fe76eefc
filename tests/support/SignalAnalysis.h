#pragma once

#include <cstdint>
#include <vector>

// Measurements on decoded interleaved float audio, for checking decoders and renderers.
namespace SignalAnalysis {

// One channel of interleaved frames.
std::vector<float> channel(const std::vector<float>& interleaved, int channels, int index);
// Frequency of a steady tone from its rising zero crossings, in Hz.
double frequency(const std::vector<float>& mono, int sampleRate);
// Peak amplitude of a sine, estimated from its RMS level (RMS · √2).
double sineAmplitude(const std::vector<float>& mono);
// The shift of `signal` against `reference` (positive: `signal` is late) in [-maxLag, maxLag] with the
// highest correlation, measured over `window` samples starting at `from` in the reference.
int bestLag(const std::vector<float>& reference, const std::vector<float>& signal, std::int64_t from,
            std::int64_t window, int maxLag);
// Largest absolute difference over the common length.
double maxDifference(const std::vector<float>& a, const std::vector<float>& b);
// The longest run of near-silent samples in [from, to): a dropout shows up as one.
std::int64_t longestQuietRun(const std::vector<float>& mono, std::int64_t from, std::int64_t to);

} // namespace SignalAnalysis
