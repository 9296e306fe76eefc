/*
 * Converts times, lengths and volumes from floating point into the integers and texts of the
 * controls. Values are checked or clamped before each cast, because casting one that does not fit
 * is undefined.
 */
#include "views/player/ControlValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ControlValues {
namespace {

// Truncated toward zero when finite and within int, else 0.
int truncatedInt(double value) {
    // The bounds lie one beyond int, as 2147483647.9 still truncates to a valid value.
    if (!std::isfinite(value) || value >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0 ||
        value <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0) {
        return 0;
    }
    return static_cast<int>(value);
}

} // namespace

int wholeSeconds(double seconds) {
    return truncatedInt(seconds);
}

int wholePercent(float volume) {
    // Multiplied as float on purpose: 0.29f gives 29, whereas widening first would truncate
    // 28.9999992 to 28.
    return std::clamp(truncatedInt(static_cast<double>(volume * 100.0f)), 0, 100);
}

int seekRangeMilliseconds(double duration) {
    // The floor of 0.01 s gives a range of 10, so the slider's range is never empty.
    const double seconds = std::isfinite(duration) ? std::max(duration, 0.01) : 0.01;
    const double ms = std::round(seconds * 1000.0);
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

int seekMilliseconds(double seconds, int rangeMilliseconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    const double ms = seconds * 1000.0;
    return ms >= rangeMilliseconds ? rangeMilliseconds : static_cast<int>(ms);
}

int volumeSliderValue(float volume) {
    if (!std::isfinite(volume)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * 1000.0f));
}

QString volumeTooltip(float volume) {
    return QStringLiteral("Volume: %1%").arg(wholePercent(volume));
}

QString seekAccessibleValue(double currentTime, double duration) {
    return QStringLiteral("%1 seconds of %2 seconds").arg(wholeSeconds(currentTime)).arg(wholeSeconds(duration));
}

} // namespace ControlValues
