/*
 * Computes one step between two row styles: sizes, insets and colour channels move linearly, while
 * the weight switches at the halfway point.
 */
#include "views/player/LyricsLook.h"

#include <cmath>

namespace {

// Rounds to the nearest whole pixel: from 14 to 20 at 0.25 gives 15.5, hence 16.
int mix(int a, int b, double t) {
    return static_cast<int>(std::lround(a + (b - a) * t));
}

} // namespace

LyricsRowStyle LyricsRowStyle::between(const LyricsRowStyle& from, const LyricsRowStyle& to, double t) {
    // The ends return the given style itself, free of rounding.
    if (t <= 0) {
        return from;
    }
    if (t >= 1) {
        return to;
    }
    LyricsRowStyle style;
    style.pixelSize = mix(from.pixelSize, to.pixelSize, t);
    style.weight = t < 0.5 ? from.weight : to.weight;
    style.colour = QColor::fromRgbF(static_cast<float>(from.colour.redF() + (to.colour.redF() - from.colour.redF()) * t),
                                    static_cast<float>(from.colour.greenF() + (to.colour.greenF() - from.colour.greenF()) * t),
                                    static_cast<float>(from.colour.blueF() + (to.colour.blueF() - from.colour.blueF()) * t),
                                    static_cast<float>(from.colour.alphaF() + (to.colour.alphaF() - from.colour.alphaF()) * t));
    style.inset = mix(from.inset, to.inset, t);
    return style;
}
