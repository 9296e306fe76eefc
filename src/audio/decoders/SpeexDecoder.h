#pragma once

#include "audio/decoders/AudioDecoder.h"
#include "audio/decoders/FrameBuffer.h"
#include "audio/decoders/OggPacketReader.h"

#include <memory>

// Ogg Speex through libspeex and libogg. Speex has no seek table and its decoder state depends on
// everything before, so a seek backwards decodes again from the start (speech files are short).
class SpeexDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~SpeexDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    struct Codec;
    SpeexDecoder();
    Status readHeaders();
    Result<bool> decodePacket();
    Status restart();

    OggPacketReader ogg_;
    std::unique_ptr<Codec> codec_;
    AudioStreamInfo info_;
    FrameBuffer pending_;
    std::int64_t position_ = 0;
    std::int64_t skip_ = 0; // decoder delay still to drop
    bool ended_ = false;
};
