#pragma once

#include "audio/output/AudioOutput.h"
#include "support/MonitorRecorder.h"
#include "support/PrivateNullSink.h"

#include <QString>

#include <memory>
#include <optional>

// A null sink of the test's own, an output playing into it through the sound server and a recorder of
// its monitor: what a test needs to hear what the player plays.
class RecordedSink {
public:
    ~RecordedSink();

    // The sink loaded, the output made and the recorder receiving; else why not.
    std::optional<QString> open(int sampleRate);
    void stop();

    std::shared_ptr<AudioOutput> output() const { return output_; }
    MonitorRecorder& recorder() const { return *recorder_; }

private:
    PrivateNullSink sink_;
    std::shared_ptr<AudioOutput> output_;
    std::unique_ptr<MonitorRecorder> recorder_;
};
