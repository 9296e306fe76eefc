#pragma once

#include "audio/decoders/AudioDecoder.h"

// WAV, AIFF and the other PCM containers through libsndfile.
class SndfileDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~SndfileDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    explicit SndfileDecoder(void* handle) : file_(handle) {}

    void* file_; // SNDFILE*, kept opaque so the library header stays in the .cpp
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
};
