#pragma once

#include "audio/decoders/AudioDecoder.h"

// MPEG audio layers I–III through libmpg123, in gapless mode: the LAME/Xing header's encoder delay
// and padding are removed so the stream holds exactly the encoded samples.
class Mpg123Decoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~Mpg123Decoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    Mpg123Decoder();
    Status initialise(const QString& path);
    Status configureOutput();
    void readProperties(const QString& path);

    void* handle_; // mpg123_handle*
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
    QString pendingError_; // met after frames that the last read still handed out
};
