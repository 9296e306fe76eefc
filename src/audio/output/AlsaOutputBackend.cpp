/*
 * Plays a renderer's audio on an ALSA device from a thread of its own. open() settles the sample
 * format and the buffer sizes before it starts that thread, so run() uses them without a lock.
 * run() renders one block, writes it, which blocks and so sets the pace, and tells the renderer
 * how much the device still holds. close() stops and joins the thread before it touches the device
 * handle. A device error ends the thread with failed_ set, and the handle stays open until
 * close().
 */
#include "audio/output/AlsaOutputBackend.h"

#include "platform/SharedLibrary.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace {

// clang-format off
#define VELMORA_ALSA_SYMBOLS(X) \
    X(snd_pcm_close) X(snd_pcm_delay) X(snd_pcm_drop) X(snd_pcm_get_params) X(snd_pcm_hw_params_any) \
    X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_get_rate_max) X(snd_pcm_hw_params_get_rate_min) \
    X(snd_pcm_hw_params_malloc) X(snd_pcm_open) X(snd_pcm_recover) X(snd_pcm_set_params) \
    X(snd_pcm_writei) X(snd_strerror)
// clang-format on

struct AlsaLibrary {
    // One function pointer per name in the symbol list. The loader below walks the same list, so a
    // new ALSA call needs its name added there and nowhere else.
    VELMORA_ALSA_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time it is needed, not at every start; later calls give the same table or error.
const Result<AlsaLibrary>& alsaLibrary() {
    VELMORA_LIBRARY_LOAD(AlsaLibrary, VELMORA_ALSA_SYMBOLS, VELMORA_ALSA_SONAME,
                         QStringLiteral("Playing through ALSA"));
}

// Once alsaLibrary() has loaded.
const AlsaLibrary& alsaApi() {
    return *alsaLibrary();
}

// The latency asked of ALSA, 80 ms: 3840 frames at 48000 Hz. The 10 ms below are the least that
// run() renders at a time.
constexpr unsigned kBufferMicroseconds = 80000;
constexpr unsigned kPeriodMicroseconds = 10000;

snd_pcm_t* handle(void* pcm) {
    return static_cast<snd_pcm_t*>(pcm);
}

QString alsaError(int code) {
    return QString::fromUtf8(alsaApi().snd_strerror(code));
}

std::int32_t toInt32(float sample) {
    // Done in double because a float can't hold 2147483647: it would round up to 2147483648 and
    // overflow. A sample of 1.5 is clamped to 1 and gives 2147483647, and -1 gives -2147483647.
    const double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    return static_cast<std::int32_t>(std::lround(clamped * 2147483647.0));
}
} // namespace

AlsaOutputBackend::AlsaOutputBackend(QString device) : device_(std::move(device)) {}

AlsaOutputBackend::~AlsaOutputBackend() {
    close();
}

QString AlsaOutputBackend::failureMessage() const {
    return QStringLiteral("The audio device %1 stopped working").arg(device_);
}

// Float where the device takes it (plug devices do), else 32-bit integers (most hw: devices).
Status AlsaOutputBackend::open(double sampleRate, int channels, Renderer& renderer) {
    // Ends an earlier stream first. Assigning to thread_ while it still runs would terminate the
    // program.
    close();
    if (const Result<AlsaLibrary>& library = alsaLibrary(); !library) {
        return library.error();
    }
    snd_pcm_t* pcm = nullptr;
    if (int error = alsaApi().snd_pcm_open(&pcm, device_.toUtf8().constData(), SND_PCM_STREAM_PLAYBACK, 0);
        error < 0) {
        return Status::failure(QStringLiteral("Could not open %1: %2").arg(device_, alsaError(error)));
    }
    const auto rate = static_cast<unsigned>(std::lround(sampleRate));
    // The 0 after the rate forbids ALSA to resample, so a rate the device can't play is an error
    // instead of a silent conversion.
    int error = alsaApi().snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                             static_cast<unsigned>(channels), rate, 0, kBufferMicroseconds);
    floatSamples_ = error >= 0;
    if (error < 0) {
        error = alsaApi().snd_pcm_set_params(pcm, SND_PCM_FORMAT_S32_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                             static_cast<unsigned>(channels), rate, 0, kBufferMicroseconds);
    }
    if (error < 0) {
        // pcm_ is not set yet, so close() would not find this handle.
        alsaApi().snd_pcm_close(pcm);
        return Status::failure(
            QStringLiteral("%1 cannot play %2 Hz: %3").arg(device_).arg(rate).arg(alsaError(error)));
    }
    snd_pcm_uframes_t bufferSize = 0;
    snd_pcm_uframes_t periodSize = 0;
    alsaApi().snd_pcm_get_params(pcm, &bufferSize, &periodSize);
    pcm_ = pcm;
    channels_ = channels;
    // At 48000 Hz the floor is 480 frames: a period of 128 becomes 480, one of 960 stays. If the
    // query above fails, periodSize is still 0 and the floor applies.
    periodFrames_ =
        static_cast<long>(std::max<snd_pcm_uframes_t>(periodSize, rate * kPeriodMicroseconds / 1000000));
    floatBuffer_.assign(static_cast<std::size_t>(periodFrames_ * channels), 0.0f);
    intBuffer_.assign(floatSamples_ ? 0 : static_cast<std::size_t>(periodFrames_ * channels), 0);
    // Both flags are reset before the thread starts; otherwise run() would see the stop left by
    // the close() above and end at once.
    stopping_.store(false);
    failed_.store(false);
    thread_ = std::thread([this, r = &renderer] { run(r); });
    return Status::success();
}

void AlsaOutputBackend::close() {
    // The flag is read between blocks, so join() waits for the write in progress. Dropping then
    // discards what is queued instead of playing it out. A second call finds no thread and no
    // handle and does nothing.
    stopping_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (pcm_) {
        alsaApi().snd_pcm_drop(handle(pcm_));
        alsaApi().snd_pcm_close(handle(pcm_));
        pcm_ = nullptr;
    }
}

void AlsaOutputBackend::run(Renderer* renderer) {
    snd_pcm_t* pcm = handle(pcm_);
    while (!stopping_.load()) {
        renderer->renderDevice(floatBuffer_.data(), static_cast<int>(periodFrames_));
        const void* data = floatBuffer_.data();
        if (!floatSamples_) {
            std::transform(floatBuffer_.begin(), floatBuffer_.end(), intBuffer_.begin(), toInt32);
            data = intBuffer_.data();
        }
        snd_pcm_sframes_t written =
            alsaApi().snd_pcm_writei(pcm, data, static_cast<snd_pcm_uframes_t>(periodFrames_));
        if (written < 0) {
            // An xrun or a suspend is recovered; anything else means the device is gone.
            written = alsaApi().snd_pcm_recover(pcm, static_cast<int>(written), 1);
        }
        if (written < 0) {
            failed_.store(true);
            return;
        }
        // What the device still holds of it: the heard position lies that far behind.
        snd_pcm_sframes_t delay = 0;
        // The delay can be negative after an underrun, hence the floor of 0.
        if (alsaApi().snd_pcm_delay(pcm, &delay) == 0) {
            renderer->deviceHolds(std::max<snd_pcm_sframes_t>(delay, 0), true);
        }
    }
}

std::optional<std::pair<double, double>> AlsaOutputBackend::rateRange(const QString& device) {
    if (!alsaLibrary()) {
        return std::nullopt;
    }
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a device in use gives no range at once instead of making the caller wait.
    if (alsaApi().snd_pcm_open(&pcm, device.toUtf8().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) <
        0) {
        return std::nullopt;
    }
    snd_pcm_hw_params_t* params = nullptr;
    alsaApi().snd_pcm_hw_params_malloc(&params);
    std::optional<std::pair<double, double>> range;
    unsigned minimum = 0;
    unsigned maximum = 0;
    // The first call fills params with everything the device can do, and the limits are read from
    // that. If one step fails, range stays empty and the cleanup below still runs.
    if (alsaApi().snd_pcm_hw_params_any(pcm, params) >= 0 &&
        alsaApi().snd_pcm_hw_params_get_rate_min(params, &minimum, nullptr) >= 0 &&
        alsaApi().snd_pcm_hw_params_get_rate_max(params, &maximum, nullptr) >= 0) {
        range = std::make_pair(static_cast<double>(minimum), static_cast<double>(maximum));
    }
    alsaApi().snd_pcm_hw_params_free(params);
    alsaApi().snd_pcm_close(pcm);
    return range;
}
