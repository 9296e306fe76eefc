#pragma once

#include "audio/decoders/AudioDecoder.h"
#include "audio/decoders/FrameBuffer.h"

// FLAC and Ogg FLAC through libFLAC's stream decoder.
class FlacDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~FlacDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

    // Called from libFLAC's callbacks (they are plain functions in the .cpp).
    struct Callbacks;

private:
    FlacDecoder();
    Status initialise(const QString& path, bool ogg);
    bool decodeBlock();
    bool seekTo(std::int64_t frame);
    Status skipTo(std::int64_t frame);

    void* decoder_; // FLAC__StreamDecoder*
    AudioStreamInfo info_;
    FrameBuffer pending_;
    std::int64_t position_ = 0;
    QString streamError_;
    bool haveStreamInfo_ = false;
    bool ended_ = false;
};
