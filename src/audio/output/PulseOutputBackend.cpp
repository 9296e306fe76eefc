#include "audio/output/PulseOutputBackend.h"
#include "audio/output/PulseLibrary.h"

#include "audio/output/PulseContext.h"
#include "audio/output/PulseDevices.h"
#include "audio/output/SixteenBitSamples.h"
#include "platform/RealtimeScheduling.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
// Enough buffer to ride out a busy machine. Pause, seek and volume do not wait for it: they
// rewrite what the server holds from just after the sink's read position (applyNow).
constexpr double kTargetLatencySeconds = 0.600;
// The server asks for this much at a time, so it wakes us five times a second; each request and
// each write wakes its threads too. With PA_STREAM_ADJUST_LATENCY it gives the sink
// (target - 2 * request) / 2 = 100 ms of the target, so the sink wakes ten times a second: a shorter
// sink latency made the server spend several times what other players' streams cost it, a longer
// one has pause, seek and volume heard later (a change is heard after what the sink holds).
constexpr double kRequestSeconds = 0.200;
constexpr double kStartTimeoutSeconds = 3.0;
// A rewrite leaves this much after the sink's read position alone: the sink reads on while the
// rewrite is rendered and sent. A write that lands behind the read position is lost where the
// server cannot rewind the sink, and on a busy machine the server takes a while to take it: the
// margin grows by the round trips of the report just asked for, which measure how busy it is.
constexpr double kRewriteMarginSeconds = 0.012;
constexpr double kRewriteMarginRoundTrips = 2.0;
constexpr double kMostRewriteMarginSeconds = 0.100;
constexpr double kTimingTimeoutSeconds = 0.100;
// A cork or uncork is one round trip to the server; a play waits for the uncork, so not for long.
constexpr double kCorkTimeoutSeconds = 0.100;
// The rewrite buffer covers the stream's buffer and what the sink holds of it.
constexpr double kRewriteSeconds = 2 * kTargetLatencySeconds;

double secondsBetween(const timeval& from, const timeval& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_usec - from.tv_usec) / 1e6;
}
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
    underflows_.store(0);
    Status started = startStream(sampleRate, channels);
    if (!started) {
        close();
        return started;
    }
    // The main loop's thread renders: it asks for real-time scheduling (quietly refused or not).
    if (const pid_t thread = pulse_->threadId(); thread > 0) {
        (void)RealtimeScheduling::raiseThread(thread);
    }
    return started;
}

Status PulseOutputBackend::startStream(double sampleRate, int channels) {
    sampleRate_ = sampleRate;
    PulseContext::Lock lock(*pulse_);
    QString asked = sink_;
    if (asked.isEmpty()) {
        const Result<QString> defaultName = PulseDevices::defaultSinkName(*pulse_);
        asked = defaultName ? *defaultName : QString();
    }
    const Samples expected = samplesFor(asked, sampleRate, channels);
    Status connected = connectStream(sampleRate, channels, expected);
    if (!connected) {
        return connected;
    }
    // The server may have put the stream on another sink than the one asked about (one it remembers
    // for this program): there it is connected again if that sink takes other samples.
    const char* device = PulseLibrary::api().pa_stream_get_device_name(stream_);
    const QString landed = device ? QString::fromUtf8(device) : QString();
    if (landed.isEmpty() || landed == asked) {
        return connected;
    }
    const Samples there = samplesFor(landed, sampleRate, channels);
    if (there == expected) {
        return connected;
    }
    disconnectStream();
    return connectStream(sampleRate, channels, there);
}

PulseOutputBackend::Samples PulseOutputBackend::samplesFor(const QString& sinkName, double sampleRate,
                                                           int channels) const {
    if (sinkName.isEmpty()) {
        return Samples::float32;
    }
    // Only where the server passes the stream's samples on untouched: a resampler or a channel
    // remap works on floats, and is fed them at full precision.
    const std::optional<PulseDevices::Sink> sink = PulseDevices::sink(*pulse_, sinkName);
    const bool asTheyAre =
        sink && sink->sixteenBit && sink->sampleRate == std::lround(sampleRate) && sink->channels == channels;
    return asTheyAre ? Samples::int16 : Samples::float32;
}

// With the main loop locked.
Status PulseOutputBackend::connectStream(double sampleRate, int channels, Samples samples) {
    samples_ = samples;
    const pa_sample_spec spec{samples == Samples::int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE,
                              static_cast<std::uint32_t>(std::lround(sampleRate)),
                              static_cast<std::uint8_t>(channels)};
    const auto bytesPerFrame = static_cast<std::uint32_t>(frameBytes());
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength =
        static_cast<std::uint32_t>(std::lround(sampleRate * kTargetLatencySeconds)) * bytesPerFrame;
    attributes.minreq = static_cast<std::uint32_t>(std::lround(sampleRate * kRequestSeconds)) * bytesPerFrame;
    // Playback (re)starts once a request's worth is there, not only when the whole buffer is.
    attributes.prebuf = attributes.minreq;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const std::size_t bufferSamples = static_cast<std::size_t>(std::lround(sampleRate * kRewriteSeconds)) *
                                      static_cast<std::size_t>(channels);
    renderBuffer_.assign(bufferSamples, 0.0f);
    convertedBuffer_.assign(samples == Samples::int16 ? bufferSamples : 0, 0);

    stream_ = PulseLibrary::api().pa_stream_new(pulse_->context(), "Velmora playback", &spec, nullptr);
    if (!stream_) {
        return Status::failure(
            QStringLiteral("The sound server refused the stream: %1").arg(pulse_->lastError()));
    }
    PulseLibrary::api().pa_stream_set_state_callback(stream_, &PulseOutputBackend::onStreamState, this);
    PulseLibrary::api().pa_stream_set_write_callback(stream_, &PulseOutputBackend::onWrite, this);
    PulseLibrary::api().pa_stream_set_latency_update_callback(stream_, &PulseOutputBackend::onLatencyUpdate,
                                                              this);
    PulseLibrary::api().pa_stream_set_underflow_callback(stream_, &PulseOutputBackend::onUnderflow, this);
    const QByteArray device = sink_.toUtf8();
    // Timing reports kept coming by the library, so a rewrite and the heard clock know where the
    // sink plays; they are moved on by the time since each report, not by the library's smoother.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (PulseLibrary::api().pa_stream_connect_playback(stream_,
                                                       sink_.isEmpty() ? nullptr : device.constData(),
                                                       &attributes, flags, nullptr, nullptr) < 0) {
        return Status::failure(QStringLiteral("Could not start playback: %1").arg(pulse_->lastError()));
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartTimeoutSeconds);
    while (PulseLibrary::api().pa_stream_get_state(stream_) == PA_STREAM_CREATING &&
           std::chrono::steady_clock::now() < deadline) {
        PulseLibrary::api().pa_threaded_mainloop_unlock(pulse_->mainloop());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        PulseLibrary::api().pa_threaded_mainloop_lock(pulse_->mainloop());
    }
    if (PulseLibrary::api().pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return Status::failure(
            QStringLiteral("The sound server did not start the stream: %1").arg(pulse_->lastError()));
    }
    return Status::success();
}

// With the main loop locked.
void PulseOutputBackend::disconnectStream() {
    if (!stream_) {
        return;
    }
    PulseLibrary::api().pa_stream_set_write_callback(stream_, nullptr, nullptr);
    PulseLibrary::api().pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    PulseLibrary::api().pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    PulseLibrary::api().pa_stream_set_state_callback(stream_, nullptr, nullptr);
    PulseLibrary::api().pa_stream_disconnect(stream_);
    PulseLibrary::api().pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseOutputBackend::close() {
    if (!pulse_) {
        return;
    }
    {
        PulseContext::Lock lock(*pulse_);
        disconnectStream();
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

double PulseOutputBackend::bufferSeconds() const {
    return kRewriteSeconds;
}

void PulseOutputBackend::applyNow(const std::function<void()>& change) {
    if (!pulse_ || !stream_) {
        change();
        return;
    }
    PulseContext::Lock lock(*pulse_);
    // A fresh reading of where the server plays, taken first: from the change on, the main loop
    // must not render until the rewrite is written, or what it rendered would be written over.
    const auto asked = std::chrono::steady_clock::now();
    if (PulseLibrary::api().pa_stream_get_state(stream_) == PA_STREAM_READY) {
        (void)pulse_->await(PulseLibrary::api().pa_stream_update_timing_info(stream_, nullptr, nullptr),
                            kTimingTimeoutSeconds);
    }
    const double roundTrip = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    change();
    // Rendered and sent by the main loop's own thread, which runs at the priority of an audio
    // thread and sends the write as soon as it is made: a busy caller would make it late.
    const double margin =
        std::min(kRewriteMarginSeconds + kRewriteMarginRoundTrips * roundTrip, kMostRewriteMarginSeconds);
    const std::function<void()> rewriteNow = [&] {
        rewrite(margin);
        reportHeld();
    };
    if (!pulse_->runOnLoop(rewriteNow)) {
        rewriteNow();
    }
}

bool PulseOutputBackend::setCorked(bool corked) {
    if (!pulse_ || !stream_) {
        return false;
    }
    PulseContext::Lock lock(*pulse_);
    if (PulseLibrary::api().pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return false;
    }
    if (!pulse_->await(PulseLibrary::api().pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr),
                       kCorkTimeoutSeconds)) {
        return false;
    }
    // The last report was taken before the cork changed: the heard clock starts from a fresh one,
    // not from one that says the sink plays (or stands) when it no longer does.
    (void)pulse_->await(PulseLibrary::api().pa_stream_update_timing_info(stream_, nullptr, nullptr),
                        kTimingTimeoutSeconds);
    reportHeld();
    return true;
}

// With the main loop locked: what the server holds beyond what is about to be heard is rendered
// again, the change included, and written over the old data at the same stream positions.
void PulseOutputBackend::rewrite(double marginSeconds) {
    if (!stream_ || PulseLibrary::api().pa_stream_get_state(stream_) != PA_STREAM_READY || !renderer_) {
        return;
    }
    // What the sink has read is played as it was: a write behind its read position is dropped.
    // So the rewrite starts a little after where the server last said it read, moved on by the
    // time since; the sink reads in blocks of its own small latency, which the margin covers too.
    const pa_timing_info* timing = PulseLibrary::api().pa_stream_get_timing_info(stream_);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) {
        return;
    }
    timeval now{};
    PulseLibrary::api().pa_gettimeofday(&now);
    const auto bytesPerFrame = static_cast<double>(frameBytes());
    const double since =
        timing->playing ? static_cast<double>(PulseLibrary::api().pa_timeval_diff(&now, &timing->timestamp) +
                                              timing->transport_usec) /
                              1e6
                        : 0;
    const double read = static_cast<double>(timing->read_index) / bytesPerFrame + since * sampleRate_;
    const double written = static_cast<double>(timing->write_index) / bytesPerFrame;
    const std::int64_t unheard = std::llround(written - read - marginSeconds * sampleRate_);
    const auto capacity = static_cast<std::int64_t>(renderBuffer_.size()) / channels_;
    const std::int64_t frames = renderer_->rewindDevice(std::min(unheard, capacity));
    if (frames <= 0) {
        return;
    }
    void* data =
        samples_ == Samples::int16 ? static_cast<void*>(convertedBuffer_.data()) : renderBuffer_.data();
    renderInto(data, static_cast<int>(frames));
    const auto bytes = static_cast<std::size_t>(frames) * frameBytes();
    PulseLibrary::api().pa_stream_write(stream_, data, bytes, nullptr, -static_cast<std::int64_t>(bytes),
                                        PA_SEEK_RELATIVE);
}

std::size_t PulseOutputBackend::frameBytes() const noexcept {
    return (samples_ == Samples::int16 ? sizeof(std::int16_t) : sizeof(float)) *
           static_cast<std::size_t>(channels_);
}

// On the output thread, or with it held off: a 16-bit stream renders through the float buffer.
void PulseOutputBackend::renderInto(void* out, int frames) noexcept {
    if (samples_ == Samples::float32) {
        renderer_->renderDevice(static_cast<float*>(out), frames);
        return;
    }
    renderer_->renderDevice(renderBuffer_.data(), frames);
    SixteenBitSamples::fromFloat(renderBuffer_.data(), static_cast<std::int16_t*>(out),
                                 static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
}

// The server's buffers come in blocks smaller than a large request: as many as the request needs.
void PulseOutputBackend::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto* backend = static_cast<PulseOutputBackend*>(self);
    const std::size_t frameBytes = backend->frameBytes();
    const std::size_t mostFrames =
        backend->renderBuffer_.size() / static_cast<std::size_t>(backend->channels_);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (PulseLibrary::api().pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
            return;
        }
        const auto frames = static_cast<int>(std::min(std::min(size, bytes) / frameBytes, mostFrames));
        if (frames == 0) {
            PulseLibrary::api().pa_stream_cancel_write(stream);
            return;
        }
        backend->renderInto(data, frames);
        const std::size_t written = static_cast<std::size_t>(frames) * frameBytes;
        PulseLibrary::api().pa_stream_write(stream, data, written, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= written;
    }
    backend->reportHeld();
}

// What the server holds now: its last timing report says which byte of the stream the sink was
// playing at the report's timestamp (what it had read less what the sink itself still held), and
// a playing sink has moved on by the time since. The library's interpolated latency is not used:
// its smoother starts counting when the stream could play rather than when the sink began (the
// sink may take a good part of a second to start, or to resume after an uncork), and as it never
// runs back it then reads "nothing held" for seconds. The report's own figures have no such start.
void PulseOutputBackend::reportHeld() {
    if (!stream_ || !renderer_ || PulseLibrary::api().pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    const pa_timing_info* timing = PulseLibrary::api().pa_stream_get_timing_info(stream_);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) {
        return; // a fresh report follows soon
    }
    timeval now{};
    PulseLibrary::api().pa_gettimeofday(&now);
    const bool playing = timing->playing != 0;
    const double since = playing ? std::max(0.0, secondsBetween(timing->timestamp, now)) : 0.0;
    const auto bytesPerFrame = static_cast<double>(frameBytes());
    const double heard = static_cast<double>(timing->read_index) / bytesPerFrame -
                         static_cast<double>(timing->sink_usec) * sampleRate_ / 1e6 + since * sampleRate_;
    const double held = static_cast<double>(timing->write_index) / bytesPerFrame - heard;
    renderer_->deviceHolds(std::llround(std::max(held, 0.0)), playing);
}

void PulseOutputBackend::onLatencyUpdate(pa_stream* /*stream*/, void* self) {
    static_cast<PulseOutputBackend*>(self)->reportHeld();
}

void PulseOutputBackend::onUnderflow(pa_stream* /*stream*/, void* self) {
    static_cast<PulseOutputBackend*>(self)->underflows_.fetch_add(1, std::memory_order_relaxed);
}

void PulseOutputBackend::onStreamState(pa_stream* stream, void* self) {
    if (!PA_STREAM_IS_GOOD(PulseLibrary::api().pa_stream_get_state(stream))) {
        static_cast<PulseOutputBackend*>(self)->streamFailed_.store(true);
    }
}
