/*
 * Builds a playback loop in a fixed order: the null sink first, since the output and the monitor
 * recorder both find it by name, then the output, then the recorder. The first step to fail ends
 * open() with its message.
 */
#include "support/RecordedSink.h"

#include "audio/output/PulseOutputBackend.h"

RecordedSink::~RecordedSink() {
    stop();
}

std::optional<QString> RecordedSink::open(int sampleRate) {
    if (!sink_.load()) {
        return QStringLiteral("the null sink could not be loaded");
    }
    auto created =
        AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink_.name()), sampleRate);
    if (!created.ok()) {
        return created.errorMessage();
    }
    output_ = std::move(created).value();
    recorder_ = std::make_unique<MonitorRecorder>(QString(), sink_.name(), sampleRate);
    if (!recorder_->start()) {
        return QStringLiteral("the sink's monitor could not be recorded");
    }
    return std::nullopt;
}

void RecordedSink::stop() {
    // Still null when open() was not called or failed before making the recorder.
    if (recorder_) {
        recorder_->stop();
    }
}
