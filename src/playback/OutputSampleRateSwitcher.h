#pragma once

#include <cstdint>
#include <optional>

class AudioOutputManager;
class Preferences;

// Moves the output device to the rate of the track being loaded, when the user switched that on
// and the device offers the rate. Failures leave the device as it was.
class OutputSampleRateSwitcher {
public:
    OutputSampleRateSwitcher(Preferences& preferences, AudioOutputManager* manager)
        : preferences_(preferences), manager_(manager) {}

    void switchTo(std::optional<std::int64_t> sampleRate) const;

private:
    Preferences& preferences_;
    AudioOutputManager* manager_;
};
