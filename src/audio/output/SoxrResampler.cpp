/*
 * Converts sample rates with libsoxr, loaded at run time through a table of function pointers.
 * create() loads the table, builds the soxr handle and registers the trampoline; from then on
 * output() drives everything: soxr asks for input when it needs it, the trampoline passes that to
 * pullInput(), and the caller's input function supplies the frames. An instance exists only after
 * the library has loaded, which is why the other methods use the table without checking it.
 */
#include "audio/output/SoxrResampler.h"

#include "platform/SharedLibrary.h"

#include <soxr.h>

namespace {

// clang-format off
#define VELMORA_SOXR_SYMBOLS(X) \
    X(soxr_create) X(soxr_delete) X(soxr_io_spec) X(soxr_output) X(soxr_quality_spec) \
    X(soxr_set_input_fn)
// clang-format on

struct SoxrLibrary {
    // The same symbol list declares the members here and is handed to the loader below, so a new
    // soxr function is added in the list alone.
    VELMORA_SOXR_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time it is needed, not at every start; later calls give the same table or error.
const Result<SoxrLibrary>& soxrLibrary() {
    VELMORA_LIBRARY_LOAD(SoxrLibrary, VELMORA_SOXR_SYMBOLS, VELMORA_SOXR_SONAME,
                         QStringLiteral("Sample-rate conversion"));
}

// Once soxrLibrary() has loaded.
const SoxrLibrary& soxrApi() {
    // Dereferences without a check, so create() must test soxrLibrary() before the first use.
    return *soxrLibrary();
}

// Has the plain function signature soxr calls; the state pointer is the SoxrResampler registered
// in create().
std::size_t trampoline(void* state, soxr_in_t* data, std::size_t requested) {
    auto* self = static_cast<SoxrResampler*>(state);
    const float* frames = nullptr;
    const std::size_t got = self->pullInput(&frames, requested);
    *data = frames;
    return got;
}
} // namespace

Result<std::unique_ptr<SoxrResampler>> SoxrResampler::create(double inputRate, double outputRate,
                                                             int channels, InputFunction input, void* context,
                                                             std::size_t maxInputFrames) {
    if (const Result<SoxrLibrary>& library = soxrLibrary(); !library) {
        return library.error();
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxrApi().soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxrApi().soxr_quality_spec(SOXR_HQ, 0);
    soxr_t handle = soxrApi().soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io,
                                          &quality, nullptr);
    if (error || !handle) {
        return Error{QStringLiteral("Could not create a resampler from %1 to %2 Hz: %3")
                         .arg(inputRate)
                         .arg(outputRate)
                         .arg(QString::fromUtf8(error ? error : "unknown error"))};
    }
    // The object owns the handle from here on, so the error return below also deletes it.
    std::unique_ptr<SoxrResampler> resampler(
        new SoxrResampler(handle, inputRate, outputRate, input, context));
    // soxr keeps this raw pointer, so the object must stay at one address, which the deleted copy
    // operations help to keep.
    error = soxrApi().soxr_set_input_fn(handle, trampoline, resampler.get(), maxInputFrames);
    if (error) {
        return Error{QStringLiteral("Could not set up the resampler: %1").arg(QString::fromUtf8(error))};
    }
    return resampler;
}

SoxrResampler::SoxrResampler(void* handle, double inputRate, double outputRate, InputFunction input,
                             void* context)
    : handle_(handle), inputRate_(inputRate), outputRate_(outputRate), input_(input), context_(context) {}

std::size_t SoxrResampler::pullInput(const float** data, std::size_t requested) noexcept {
    return input_(context_, data, requested);
}

SoxrResampler::~SoxrResampler() {
    soxrApi().soxr_delete(static_cast<soxr_t>(handle_));
}

std::size_t SoxrResampler::output(float* out, std::size_t frames) noexcept {
    return soxrApi().soxr_output(static_cast<soxr_t>(handle_), out, frames);
}
