/*
 * Measures float audio with plain loops over sample vectors. channel() picks one channel out of
 * interleaved frames, and the single-channel measurements can take its result: pitch from zero
 * crossings, level from RMS, delay from correlation, dropouts from runs of quiet samples. Nothing
 * is kept between calls, so they can come in any order.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SignalAnalysis {

std::vector<float> channel(const std::vector<float>& interleaved, int channels, int index) {
    std::vector<float> mono;
    // channels must be at least 1: zero would divide by zero here and leave the loop below without
    // a step.
    mono.reserve(interleaved.size() / std::size_t(channels));
    for (std::size_t i = std::size_t(index); i < interleaved.size(); i += std::size_t(channels))
        mono.push_back(interleaved[i]);
    return mono;
}

double frequency(const std::vector<float>& mono, int sampleRate) {
    // Interpolated crossing positions, so the estimate does not jitter by whole samples.
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0 && mono[i] >= 0) {
            // The line between the two samples is taken to zero: -0.25 followed by 0.75 crosses at
            // i - 1 + 0.25.
            const double at = double(i - 1) + mono[i - 1] / double(mono[i - 1] - mono[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // n crossings enclose n - 1 periods: 11 crossings spread over 1000 samples at 44100 Hz give 10
    // * 44100 / 1000 = 441 Hz.
    return (crossings - 1) * double(sampleRate) / (last - first);
}

double sineAmplitude(const std::vector<float>& mono) {
    if (mono.empty())
        return 0;
    double sum = 0;
    for (float s : mono)
        sum += double(s) * s;
    return std::sqrt(sum / double(mono.size())) * std::sqrt(2.0);
}

int bestLag(const std::vector<float>& reference, const std::vector<float>& signal, std::int64_t from,
            std::int64_t window, int maxLag) {
    int best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double score = 0;
        for (std::int64_t i = from; i < from + window; ++i) {
            const std::int64_t j = i + lag;
            // Pairs outside either signal are left out and the sum is not normalized, so a lag
            // with less overlap adds up fewer products.
            if (i < 0 || j < 0 || i >= std::int64_t(reference.size()) || j >= std::int64_t(signal.size()))
                continue;
            score += double(reference[std::size_t(i)]) * signal[std::size_t(j)];
        }
        // The strict comparison keeps the lowest lag on a tie; two silent signals therefore give
        // -maxLag, not 0.
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
}

std::int64_t longestQuietRun(const std::vector<float>& mono, std::int64_t from, std::int64_t to) {
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::min<std::int64_t>(to, std::ssize(mono));
         ++i) {
        run = std::abs(mono[static_cast<std::size_t>(i)]) < 0.005f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace SignalAnalysis
