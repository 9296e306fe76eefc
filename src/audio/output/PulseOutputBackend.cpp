#include "audio/output/PulseOutputBackend.h"

#include "audio/output/PulseContext.h"
#include "audio/output/PulseDevices.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {
// Enough buffer to ride out a busy machine, little enough that pause and volume feel immediate.
constexpr double kTargetLatencySeconds = 0.060;
constexpr double kStartTimeoutSeconds = 3.0;
} // namespace

PulseOutputBackend::PulseOutputBackend(QString server, QString sink)
    : server_(std::move(server)), sink_(std::move(sink)) {}

PulseOutputBackend::~PulseOutputBackend() {
    close();
}

double PulseOutputBackend::preferredSampleRate() const {
    Result<std::unique_ptr<PulseDevices>> devices = PulseDevices::connect(server_);
    if (!devices) {
        return 0;
    }
    QString name = sink_;
    if (name.isEmpty()) {
        Result<QString> defaultName = (*devices)->defaultSinkName();
        name = defaultName ? *defaultName : QString();
    }
    const std::optional<PulseDevices::Sink> sink = (*devices)->sink(name);
    return sink ? sink->sampleRate : 0;
}

Status PulseOutputBackend::open(double sampleRate, int channels, Renderer& renderer) {
    close();
    Result<std::unique_ptr<PulseContext>> pulse = PulseContext::connect(server_, QStringLiteral("Velmora"));
    if (!pulse) {
        return pulse.error();
    }
    pulse_ = std::move(pulse).value();
    renderer_ = &renderer;
    channels_ = channels;
    streamFailed_.store(false);
    Status started = startStream(sampleRate, channels);
    if (!started) {
        close();
    }
    return started;
}

Status PulseOutputBackend::startStream(double sampleRate, int channels) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(std::lround(sampleRate)),
                              static_cast<std::uint8_t>(channels)};
    const auto frameBytes = static_cast<std::uint32_t>(sizeof(float) * static_cast<std::size_t>(channels));
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength =
        static_cast<std::uint32_t>(std::lround(sampleRate * kTargetLatencySeconds)) * frameBytes;
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    // Asked for a third of the buffer at a time: fewer wake-ups than the server's default.
    attributes.minreq = attributes.tlength / 3;
    attributes.fragsize = static_cast<std::uint32_t>(-1);

    PulseContext::Lock lock(*pulse_);
    stream_ = pa_stream_new(pulse_->context(), "Velmora playback", &spec, nullptr);
    if (!stream_) {
        return Status::failure(
            QStringLiteral("The sound server refused the stream: %1").arg(pulse_->lastError()));
    }
    pa_stream_set_state_callback(stream_, &PulseOutputBackend::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutputBackend::onWrite, this);
    const QByteArray device = sink_.toUtf8();
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, sink_.isEmpty() ? nullptr : device.constData(), &attributes,
                                   flags, nullptr, nullptr) < 0) {
        return Status::failure(QStringLiteral("Could not start playback: %1").arg(pulse_->lastError()));
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartTimeoutSeconds);
    while (pa_stream_get_state(stream_) == PA_STREAM_CREATING &&
           std::chrono::steady_clock::now() < deadline) {
        pa_threaded_mainloop_unlock(pulse_->mainloop());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(pulse_->mainloop());
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return Status::failure(
            QStringLiteral("The sound server did not start the stream: %1").arg(pulse_->lastError()));
    }
    return Status::success();
}

void PulseOutputBackend::close() {
    if (!pulse_) {
        return;
    }
    {
        PulseContext::Lock lock(*pulse_);
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
    }
    // Stops the main-loop thread: no render runs once this returns.
    pulse_.reset();
    renderer_ = nullptr;
}

bool PulseOutputBackend::hasFailed() const {
    return streamFailed_.load() || (pulse_ && pulse_->hasFailed());
}

QString PulseOutputBackend::failureMessage() const {
    return QStringLiteral("The connection to the sound server was lost");
}

void PulseOutputBackend::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto* backend = static_cast<PulseOutputBackend*>(self);
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
        return;
    }
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(backend->channels_);
    const auto frames = static_cast<int>(size / frameBytes);
    backend->renderer_->renderDevice(static_cast<float*>(data), frames);
    pa_stream_write(stream, data, static_cast<std::size_t>(frames) * frameBytes, nullptr, 0,
                    PA_SEEK_RELATIVE);
}

void PulseOutputBackend::onStreamState(pa_stream* stream, void* self) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        static_cast<PulseOutputBackend*>(self)->streamFailed_.store(true);
    }
}
