#pragma once

#include <QColor>
#include <QImage>

#include <optional>

// One representative colour of a cover, for tinting the now-playing backgrounds: the mean of the
// pixels of a 100 x 100 redraw whose brightness lies in [0.15, 0.9].
class ColorExtractor {
public:
    static std::optional<QColor> dominantColor(const QImage& image);
};
