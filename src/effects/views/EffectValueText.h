#pragma once

#include <QString>

// The value texts of the effect panes, in C formats. A value no control can make (edited
// preferences, a script) is shown without failing: anything not finite reads "—".
namespace EffectValueText {

// Truncated toward zero: 49.9 reads "49%"; beyond an int's range "—" too.
QString wholePercent(float percent);
// "%.1fkHz" of hertz / 1000 (in float) from 1000 on, else "%.0fHz".
QString cutoff(float hertz);
// "0 st" at exactly 0, else "%+.0f st" of cents / 100 (in float).
QString semitones(float cents);
QString rate(float rate);        // "%.2fx"
QString seconds(double seconds); // "%.2fs"
QString bandGain(float gainDb);  // "%+.0f"
// The speed buttons: "1x" for 1, else "%.2gx" (1.25 reads "1.2x").
QString speedPreset(double rate);
// Whether a speed button stands for the rate (within 0.01, in float).
bool isSpeedPresetActive(double preset, float rate);

} // namespace EffectValueText
