/*
 * Declares a decoder that converts unpacked blocks to floats and keeps its path, so that a failed
 * seek can open the file again.
 */
#pragma once

#include "audio/decoders/AudioDecoder.h"

#include <vector>

// WavPack (lossless, hybrid and float; DSD decimated to PCM) through libwavpack.
class WavPackDecoder final : public AudioDecoder {
public:
    static Result<std::unique_ptr<AudioDecoder>> open(const QString& path);
    ~WavPackDecoder() override;

    const AudioStreamInfo& info() const override { return info_; }
    Result<std::int64_t> read(float* out, std::int64_t frames) override;
    Status seek(std::int64_t frame) override;
    std::int64_t position() const override { return position_; }

private:
    WavPackDecoder() = default;
    Status openFile();
    void close();

    QString path_;
    void* context_ = nullptr; // WavpackContext*
    AudioStreamInfo info_;
    std::vector<std::int32_t> block_;
    float scale_ = 1;
    bool floatSamples_ = false;
    // Set by a seek to the exact end, so read() gives zero frames without asking the library.
    bool atEnd_ = false;
    std::int64_t position_ = 0;
};
