#pragma once

#include "audio/decoders/AudioDecoder.h"

// Ogg Opus through opusfile: pre-skip and end trimming come from the stream's granule positions.
// Opus always decodes at 48 kHz, whatever rate the source had.
class OpusDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~OpusDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    explicit OpusDecoder(void* file) : file_(file) {}

    void* file_; // OggOpusFile*
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
    bool atEnd_ = false;
};
