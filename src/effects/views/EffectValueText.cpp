/*
 * Turns the numbers of the effect panes into short display texts, with one stateless function per
 * kind of value. The float and double formatters test their input before any conversion, so what
 * cannot be shown becomes the shared dash.
 */
#include "effects/views/EffectValueText.h"

#include "shared/Formatting.h"

#include <cmath>
#include <limits>

namespace EffectValueText {

namespace {
const QString kNoValue = QStringLiteral("—");
} // namespace

QString wholePercent(float percent) {
    const double value = std::trunc(double(percent));
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined behaviour.
    if (!std::isfinite(value) || value > std::numeric_limits<int>::max() ||
        value < std::numeric_limits<int>::min()) {
        return kNoValue;
    }
    return cfmt("%d%%", static_cast<int>(value));
}

QString cutoff(float hertz) {
    if (!std::isfinite(hertz)) {
        return kNoValue;
    }
    if (hertz >= 1000.0f) {
        return cfmt("%.1fkHz", double(hertz / 1000.0f));
    }
    return cfmt("%.0fHz", double(hertz));
}

QString semitones(float cents) {
    if (!std::isfinite(cents)) {
        return kNoValue;
    }
    // Zero has its own text because "%+.0f" would give it a sign; negative zero compares equal and
    // lands here too.
    if (cents == 0.0f) {
        return QStringLiteral("0 st");
    }
    return cfmt("%+.0f st", double(cents / 100.0f));
}

QString rate(float rate) {
    return std::isfinite(rate) ? cfmt("%.2fx", double(rate)) : kNoValue;
}

QString seconds(double seconds) {
    return std::isfinite(seconds) ? cfmt("%.2fs", seconds) : kNoValue;
}

QString bandGain(float gainDb) {
    return std::isfinite(gainDb) ? cfmt("%+.0f", double(gainDb)) : kNoValue;
}

QString speedPreset(double rate) {
    return rate == 1.0 ? QStringLiteral("1x") : cfmt("%.2gx", rate);
}

// For the preset 1.25 a rate of 1.255 counts as active and 1.3 does not.
bool isSpeedPresetActive(double preset, float rate) {
    return std::fabs(rate - float(preset)) < 0.01f;
}

} // namespace EffectValueText
