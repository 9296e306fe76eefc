/*
 * Fills blocks with values computed from frame number and channel. position_ runs on between
 * render calls, so the signal is the same whatever the block size.
 */
#include "support/GeneratedSignalNode.h"

#include "audio/engine/RenderPlan.h"

#include <cmath>
#include <numbers>

GeneratedSignalNode::GeneratedSignalNode(Signal signal)
    : AudioNode(QStringLiteral("signal")), signal_(std::move(signal)) {}

void GeneratedSignalNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    const int channels = context.outputFormat().channels;
    for (int f = 0; f < frames; ++f, ++position_) {
        for (int c = 0; c < channels; ++c) {
            out[f * channels + c] = signal_(position_, c);
        }
    }
}

GeneratedSignalNode::Signal GeneratedSignalNode::sine(double hz, double sampleRate, double amplitude) {
    return [=](std::int64_t n, int c) {
        // The phase offset makes channels differ, so a swap shows.
        return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * n / sampleRate + c * 0.3));
    };
}

GeneratedSignalNode::Signal GeneratedSignalNode::impulse() {
    return [](std::int64_t n, int) { return n == 0 ? 1.0f : 0.0f; };
}

GeneratedSignalNode::Signal GeneratedSignalNode::noise() {
    return [](std::int64_t n, int c) {
        // Hashes frame and channel instead of keeping generator state: frame 5 gives 10 and 11 for
        // two channels.
        std::uint32_t x = static_cast<std::uint32_t>(n * 2 + c) * 2654435761u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        // The remainder, 0 to 20000, maps to -0.5 to 0.5.
        return static_cast<float>(x % 20001) / 20000.0f - 0.5f;
    };
}
