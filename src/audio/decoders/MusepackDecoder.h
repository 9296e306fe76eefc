#pragma once

#include "audio/decoders/AudioDecoder.h"
#include "audio/decoders/FrameBuffer.h"

#include <memory>

// Musepack SV7 and SV8 through libmpcdec (FFmpeg cannot tell a Musepack file's length).
class MusepackDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~MusepackDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    struct State;
    MusepackDecoder();
    Status openStream();
    void closeStream();
    Result<bool> decodeFrame();
    Status decodeUpTo(std::int64_t target);

    QString path_;
    std::unique_ptr<State> state_; // reader, demuxer and the decode buffer
    AudioStreamInfo info_;
    FrameBuffer pending_;
    std::int64_t position_ = 0;
    bool ended_ = false;
    bool seekByDecoding_ = false; // the file is too short for the library's seek to find its way
};
