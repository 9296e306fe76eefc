#include "audio/output/OutputClock.h"

#include <algorithm>
#include <chrono>

namespace {
// A measurement behind the running clock is not followed backwards: the clock slows down so that
// it meets the measurements again within about this long (one write interval of the backends).
constexpr double kCatchUpSeconds = 0.1;
constexpr double kSlowestCatchUp = 0.5;
} // namespace

std::int64_t OutputClock::now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double OutputClock::heardAt(const Measurement& m, std::int64_t nanoseconds) noexcept {
    const double moved =
        static_cast<double>(std::max<std::int64_t>(nanoseconds - m.atNanoseconds, 0)) * m.framesPerNanosecond;
    return std::min(m.heard + moved, static_cast<double>(m.written));
}

void OutputClock::publish(std::int64_t written, std::int64_t held, double sampleRate, bool running) noexcept {
    const std::int64_t at = now();
    const Measurement previous = measurement_.load();
    const double measured = static_cast<double>(written - std::max<std::int64_t>(held, 0));
    // What readers were shown a moment ago: the heard position never goes back.
    const double shown = previous.atNanoseconds > 0 ? heardAt(previous, at) : measured;
    Measurement next;
    next.written = written;
    next.atNanoseconds = at;
    next.heard = std::min(std::max(measured, shown), static_cast<double>(written));
    double speed = 1;
    if (measured < shown && sampleRate > 0) {
        speed = std::clamp(1 - (shown - measured) / (sampleRate * kCatchUpSeconds), kSlowestCatchUp, 1.0);
    }
    next.framesPerNanosecond = running ? sampleRate * speed / 1e9 : 0;
    measurement_.store(next);
}

double OutputClock::heardFrame() const noexcept {
    const Measurement m = measurement_.load();
    return heardAt(m, now());
}
