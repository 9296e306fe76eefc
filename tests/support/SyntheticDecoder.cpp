/*
 * Serves samples from memory through the AudioDecoder interface, with options that force short
 * reads or a failure at a chosen frame. The static helpers generate signals, and make() wraps
 * samples in a decoder. position_ counts frames, not samples: read() advances it, seek() sets it,
 * and it is multiplied by the channel count to index samples_.
 */
#include "support/SyntheticDecoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

SyntheticDecoder::SyntheticDecoder(std::vector<float> interleaved, Options options)
    : samples_(std::move(interleaved)), options_(options) {
    info_.sampleRate = options.sampleRate;
    info_.channels = options.channels;
    info_.bitDepth = 32;
    // The integer division drops an incomplete last frame: 7 samples in 2 channels make 3 frames.
    info_.totalFrames = static_cast<std::int64_t>(samples_.size()) / options.channels;
    info_.duration = static_cast<double>(info_.totalFrames) / options.sampleRate;
    info_.formatName = QStringLiteral("Synthetic");
}

std::unique_ptr<SyntheticDecoder> SyntheticDecoder::make(std::vector<float> interleaved, Options options) {
    return std::make_unique<SyntheticDecoder>(std::move(interleaved), options);
}

std::unique_ptr<SyntheticDecoder> SyntheticDecoder::make(std::vector<float> interleaved, int sampleRate,
                                                         int channels) {
    Options options;
    options.sampleRate = sampleRate;
    options.channels = channels;
    return make(std::move(interleaved), options);
}

std::vector<float> SyntheticDecoder::countingSignal(std::int64_t frames, int channels) {
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Values rise in steps of 1/20000 from -0.5 and start over after 20000 samples, which is
        // 10000 stereo frames; a shift by exactly that much would not show.
        samples[i] = static_cast<float>(i % 20000) / 20000.0f - 0.5f;
    }
    return samples;
}

std::vector<float> SyntheticDecoder::sine(std::int64_t frames, int channels, int sampleRate, double frequency,
                                          double amplitude) {
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f) {
        const auto v =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * f / sampleRate));
        for (int c = 0; c < channels; ++c) {
            samples[static_cast<std::size_t>(f * channels + c)] = v;
        }
    }
    return samples;
}

Result<std::int64_t> SyntheticDecoder::read(float* out, std::int64_t frames) {
    // Frames before the failing one are still delivered: with failAtFrame 100 and position 90, a
    // request for 50 returns 10 and the next call fails. Seeking back makes reading possible
    // again.
    if (options_.failAtFrame >= 0 && position_ >= options_.failAtFrame) {
        return Error{QStringLiteral("Corrupt frame at %1").arg(position_)};
    }
    // At the end of the stream n becomes 0, which is returned as a success with no frames.
    std::int64_t n = std::min(frames, info_.totalFrames - position_);
    if (options_.failAtFrame >= 0) {
        n = std::min(n, options_.failAtFrame - position_);
    }
    if (options_.maxFramesPerRead > 0) {
        n = std::min<std::int64_t>(n, options_.maxFramesPerRead);
    }
    const auto begin = samples_.begin() + position_ * options_.channels;
    std::copy(begin, begin + n * options_.channels, out);
    position_ += n;
    return n;
}

Status SyntheticDecoder::seek(std::int64_t frame) {
    // The position just past the last frame is accepted. A rejected seek leaves position_
    // unchanged.
    if (frame < 0 || frame > info_.totalFrames) {
        return Status::failure(QStringLiteral("Seek out of range"));
    }
    position_ = frame;
    return Status::success();
}
