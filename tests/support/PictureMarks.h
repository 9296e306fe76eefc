#pragma once

// Reading a screenshot as a person does: the background of an area, and how far what is drawn on it
// stands out.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace PictureMarks {

// The colour most of the area shows: its background. Counted by runs of one colour along a row, which
// a background mostly is: a count per pixel made the tests that read whole windows slow.
inline QRgb background(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int x = area.left();
        while (x <= area.right()) {
            const QRgb colour = image.pixel(x, y) | 0xff000000;
            const int start = x;
            while (++x <= area.right() && (image.pixel(x, y) | 0xff000000) == colour) {
            }
            counts[colour] += x - start;
        }
    }
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// How far the strongest mark in the area stands from `behind` (0 to 1): the largest difference in one
// of red, green and blue, so grey text reads by its lightness and a coloured symbol on a tile of its
// own hue by its colour.
inline double contrast(const QImage& image, const QRect& area, QRgb behind) {
    double strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb mark = image.pixel(x, y);
            strongest = std::max({strongest, std::abs(qRed(mark) - qRed(behind)) / 255.0,
                                  std::abs(qGreen(mark) - qGreen(behind)) / 255.0,
                                  std::abs(qBlue(mark) - qBlue(behind)) / 255.0});
        }
    }
    return strongest;
}

// The same against the area's own background.
inline double contrast(const QImage& image, const QRect& area) {
    return contrast(image, area, background(image, area));
}

inline double lightness(QRgb pixel) {
    return qGray(pixel) / 255.0;
}

} // namespace PictureMarks
