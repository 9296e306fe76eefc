#pragma once

#include "audio/output/SeqLocked.h"

#include <cstdint>

// Which device frame is being heard now: the frames the output has written less what the device
// still holds, as the backend last measured it, moved on by the time since at the device's rate.
// The output thread publishes a measurement after each write; any thread reads without a lock
// and without asking the device.
class OutputClock {
public:
    // Output thread (or whoever renders): `written` frames went to the device so far, of which it
    // holds `held` not yet heard; `running`: the device is consuming them.
    void publish(std::int64_t written, std::int64_t held, double sampleRate, bool running) noexcept;
    // The device frame heard now (fractional); never more than was written.
    double heardFrame() const noexcept;

private:
    struct Measurement {
        std::int64_t written = 0;
        double heard = 0;
        std::int64_t atNanoseconds = 0;
        double framesPerNanosecond = 0;
    };
    static std::int64_t now() noexcept;
    static double heardAt(const Measurement& m, std::int64_t nanoseconds) noexcept;

    SeqLocked<Measurement> measurement_;
};
