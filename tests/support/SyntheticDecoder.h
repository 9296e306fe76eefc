#pragma once

#include "audio/decoders/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

// A decoder over samples held in memory, for engine tests that need exact, known frames.
class SyntheticDecoder : public AudioDecoder {
public:
    struct Options {
        int sampleRate = 44100;
        int channels = 2;
        std::int64_t failAtFrame = -1; // read() fails once this frame is reached
        int maxFramesPerRead = 0;      // 0: as many as asked (a short read is legal)
    };

    SyntheticDecoder(std::vector<float> interleaved, Options options);

    static std::unique_ptr<SyntheticDecoder> make(std::vector<float> interleaved, Options options);
    static std::unique_ptr<SyntheticDecoder> make(std::vector<float> interleaved, int sampleRate = 44100,
                                                  int channels = 2);

    // Frames whose every sample is distinct from its neighbours: frame i, channel c holds
    // ((i * channels + c) % 20000) / 20000 - 0.5, so a dropped or doubled frame shows.
    static std::vector<float> countingSignal(std::int64_t frames, int channels);
    static std::vector<float> sine(std::int64_t frames, int channels, int sampleRate, double frequency,
                                   double amplitude);

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    std::vector<float> samples_;
    Options options_;
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
};
