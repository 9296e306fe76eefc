#pragma once

#include "shared/Result.h"

#include <cstddef>
#include <memory>

// The one wrapper around libsoxr: a streaming float resampler that pulls its input through a
// callback, so an engine is rendered exactly as far as the device needs.
class SoxrResampler {
public:
    // Supplies up to `requested` interleaved frames at *data; 0 means the input has ended.
    using InputFunction = std::size_t (*)(void* context, const float** data, std::size_t requested);

    static Result<std::unique_ptr<SoxrResampler>> create(double inputRate, double outputRate, int channels,
                                                         InputFunction input, void* context,
                                                         std::size_t maxInputFrames);
    ~SoxrResampler();

    SoxrResampler(const SoxrResampler&) = delete;
    SoxrResampler& operator=(const SoxrResampler&) = delete;

    // Output thread. Fewer than `frames` only once the input has ended and the filter is drained.
    std::size_t output(float* out, std::size_t frames) noexcept;

    // Called back from inside output().
    std::size_t pullInput(const float** data, std::size_t requested) noexcept;

    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }

private:
    SoxrResampler(void* handle, double inputRate, double outputRate, InputFunction input, void* context);

    void* handle_;
    double inputRate_;
    double outputRate_;
    InputFunction input_;
    void* context_;
};
