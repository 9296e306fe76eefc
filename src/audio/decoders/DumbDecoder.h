#pragma once

#include "audio/decoders/AudioDecoder.h"

#include <QString>

#include <vector>

// Tracker modules (MOD, S3M, IT, XM) rendered by DUMB at 44.1 kHz stereo, played once without
// looping. A module has no stored length in samples: totalFrames stays unknown (-1) and the
// duration is DUMB's own estimate. Seeking renders again from the start, so it is sample-exact.
class DumbDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~DumbDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    DumbDecoder() = default;
    Status startRenderer();

    void* duh_ = nullptr;      // DUH*
    void* renderer_ = nullptr; // DUH_SIGRENDERER*
    AudioStreamInfo info_;
    std::vector<int> block_;
    std::int64_t position_ = 0;
};
