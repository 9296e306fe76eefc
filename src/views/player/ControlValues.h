#pragma once

#include "playback/RepeatMode.h"

#include <QString>

// The numbers the control bar shows and hands to its sliders. The engine may report a time, a
// length or a volume that is not finite; each conversion to an integer checks that first, so such a
// value reads as 0 instead of being undefined.
namespace ControlValues {

// Seconds truncated toward zero; 0 for anything not finite or outside int.
int wholeSeconds(double seconds);
// Volume × 100 truncated toward zero ("Volume: 80%"); 0 for anything not finite, at most 100.
int wholePercent(float volume);
// The seek slider's upper end: max(duration, 0.01) s in milliseconds.
int seekRangeMilliseconds(double duration);
// A time in milliseconds, inside 0 … rangeMilliseconds.
int seekMilliseconds(double seconds, int rangeMilliseconds);
// The volume slider's 0 … 1000 position of a volume.
int volumeSliderValue(float volume);

QString volumeTooltip(float volume);
// "N seconds of M seconds", always from the published position and length.
QString seekAccessibleValue(double currentTime, double duration);

} // namespace ControlValues
