/*
 * Averages an image down to one opaque colour: it is redrawn as a small square, the red, green and
 * blue of the mid-brightness pixels are summed, and their mean is returned, or nothing when no
 * pixel qualifies.
 */
#include "playback/ColorExtractor.h"

namespace {
constexpr int kSide = 100;
}

std::optional<QColor> ColorExtractor::dominantColor(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    // Stretched into the square, premultiplied, so transparent pixels count as black.
    const QImage square = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (square.isNull()) {
        return std::nullopt;
    }
    double red = 0;
    double green = 0;
    double blue = 0;
    int count = 0;
    for (int y = 0; y < square.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(square.constScanLine(y));
        for (int x = 0; x < square.width(); ++x) {
            const double r = qRed(row[x]) / 255.0;
            const double g = qGreen(row[x]) / 255.0;
            const double b = qBlue(row[x]) / 255.0;
            const double brightness = (r + g + b) / 3.0;
            // Both limits are inclusive. Pure red has brightness 1/3 and counts; white at 1.0 and
            // black at 0 do not.
            if (brightness >= 0.15 && brightness <= 0.9) {
                red += r;
                green += g;
                blue += b;
                ++count;
            }
        }
    }
    // An all-black, all-white or fully transparent image ends here; dividing by the zero count
    // would give NaN channels.
    if (count == 0) {
        return std::nullopt;
    }
    return QColor::fromRgbF(static_cast<float>(red / count), static_cast<float>(green / count),
                            static_cast<float>(blue / count), 1.0f);
}
