#pragma once

#include "audio/decoders/AudioDecoder.h"

#include <memory>

// Ogg Vorbis through vorbisfile, whose PCM seek is sample-exact.
class VorbisDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~VorbisDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    struct File;
    VorbisDecoder();

    std::unique_ptr<File> file_; // OggVorbis_File, kept out of this header
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
};
