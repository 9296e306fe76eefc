#pragma once

#include "audio/decoders/AudioDecoder.h"
#include "audio/decoders/FrameBuffer.h"

#include <memory>

// Everything the dedicated libraries do not read, through libavformat/libavcodec: Monkey's Audio,
// TTA, M4A (AAC, ALAC), WMA, DSF/DFF, CAF and whatever else FFmpeg recognises.
// For AAC the encoder delay and padding are trimmed at both ends from the MP4 edit list or the
// iTunSMPB tag: FFmpeg's own decoder honours the start but not the end padding. With neither, the
// file names no padding to cut, so the length stated is the one played: the codec's usual priming
// (1,024 samples) dropped, as FFmpeg's command line drops it, and the last packet whole.
class FfmpegDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~FfmpegDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    struct State;
    FfmpegDecoder();
    Status openInput(const QString& path);
    Status openCodec();
    void readProperties();
    void readGaplessInfo();
    void settleUnmarkedLength();
    Result<bool> decodeFrame();
    Result<bool> receiveFrame();
    Status feedPacket();
    Status convertFrame();
    Status seekFrom(std::int64_t target, std::int64_t preroll);
    Status seekByDecoding(std::int64_t target);

    enum class SeekProblem { None, Overshoot, NoTimestamps };

    QString path_;
    std::unique_ptr<State> state_;
    AudioStreamInfo info_;
    FrameBuffer pending_;
    std::int64_t position_ = 0;
    std::int64_t origin_ = -1;     // stream time of our frame 0, in samples; -1 until the first frame
    std::int64_t startSkip_ = 0;   // samples still to drop before frame 0 (iTunSMPB delay)
    std::int64_t seekTarget_ = -1; // stream time in samples to drop up to after a seek; -1 none
    std::int64_t seekCursor_ = -1; // stream time in samples of the next decoded frame while dropping
    std::int64_t itunesDelay_ = 0;
    SeekProblem seekProblem_ = SeekProblem::None;
    bool trimEnd_ = false;            // totalFrames is exact: cut what decodes past it
    bool sampleAccurateClock_ = true; // timestamps resolve single samples and the search by time holds
    bool sawFirstPacket_ = false;
    bool containerMarksPriming_ = false; // an edit list placed the first packet
    bool mp4_ = false;
    bool draining_ = false;
    bool ended_ = false;
};
