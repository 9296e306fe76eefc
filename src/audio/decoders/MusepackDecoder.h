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
    Status seekInLibrary(std::int64_t frame);

    QString path_;
    std::unique_ptr<State> state_; // reader, demuxer and the decode buffer
    AudioStreamInfo info_;
    FrameBuffer pending_;
    std::int64_t position_ = 0;
    bool ended_ = false;
    // From this frame on the library's seek would search for packets the file lacks; -1 none.
    std::int64_t seekLimit_ = -1;
};
