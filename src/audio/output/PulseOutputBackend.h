#pragma once

#include "audio/output/AudioOutputBackend.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PulseContext;
struct pa_stream;

// A playback stream on the sound server (PulseAudio, or PipeWire's pulse server). The server's
// main-loop thread asks for data and is the output thread.
class PulseOutputBackend : public AudioOutputBackend {
public:
    // `server` empty: the user's default server; `sink` empty: the server's default sink.
    explicit PulseOutputBackend(QString server = {}, QString sink = {});
    ~PulseOutputBackend() override;

    QString name() const override { return QStringLiteral("PulseAudio"); }
    double preferredSampleRate() const override;
    Status open(double sampleRate, int channels, Renderer& renderer) override;
    void close() override;
    bool isOpen() const override { return stream_ != nullptr; }
    bool hasFailed() const override;
    QString failureMessage() const override;
    double bufferSeconds() const override;
    void applyNow(const std::function<void()>& change) override;
    bool setCorked(bool corked) override;
    std::uint64_t underflowCount() const override { return underflows_.load(std::memory_order_relaxed); }

private:
    // What the stream hands the server: floats, or 16-bit samples where the sink takes those as
    // they are, so the server has nothing to convert.
    enum class Samples { float32, int16 };

    Status startStream(double sampleRate, int channels);
    Status connectStream(double sampleRate, int channels, Samples samples);
    void disconnectStream();
    // With the main loop locked: the samples for the sink `sinkName` (empty: unknown, floats).
    Samples samplesFor(const QString& sinkName, double sampleRate, int channels) const;
    std::size_t frameBytes() const noexcept;
    // Renders `frames` frames into `out`, in the stream's samples.
    void renderInto(void* out, int frames) noexcept;
    // Leaves `marginSeconds` after the sink's read position as it was.
    void rewrite(double marginSeconds);
    // With the main loop locked: tells the renderer how much the server still holds.
    void reportHeld();
    static void onLatencyUpdate(pa_stream* stream, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onStreamState(pa_stream* stream, void* self);

    QString server_;
    QString sink_;
    std::unique_ptr<PulseContext> pulse_;
    pa_stream* stream_ = nullptr;
    Renderer* renderer_ = nullptr;
    int channels_ = 2;
    double sampleRate_ = 0;
    Samples samples_ = Samples::float32;
    // What a rewrite renders into, and a write of 16-bit samples before it is converted; sized when
    // the stream opens. The main loop's lock keeps the two from meeting.
    std::vector<float> renderBuffer_;
    std::vector<std::int16_t> convertedBuffer_;
    std::atomic<bool> streamFailed_{false};
    std::atomic<std::uint64_t> underflows_{0};
};
