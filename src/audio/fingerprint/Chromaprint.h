#pragma once

#include "shared/Result.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Chromaprint, opened by soname the first time a fingerprint is asked for. One object is one
// fingerprint: started for the audio's own rate and channel count (Chromaprint resamples and averages
// the channels itself), fed 16-bit interleaved samples in blocks, then finished once.
class Chromaprint {
public:
    // The library's error (naming its package) when it cannot be loaded.
    static Status available();
    static Result<std::unique_ptr<Chromaprint>> start(int sampleRate, int channels);
    ~Chromaprint();
    Chromaprint(const Chromaprint&) = delete;
    Chromaprint& operator=(const Chromaprint&) = delete;

    // `count` samples, all channels of each frame counted.
    Status feed(const std::int16_t* samples, int count);
    // Ends the input; call once, after the last feed.
    Status finish();
    // Compressed and base64-encoded (URL-safe), as AcoustID takes it.
    Result<QString> fingerprint() const;
    Result<std::vector<std::uint32_t>> rawFingerprint() const;

private:
    explicit Chromaprint(void* context) : context_(context) {}
    void* context_;
};
