/*
 * Turns cover art into a dim, blurred background picture. backdrop scales the art down to an
 * eighth of the target size, cuts out the centre, blurs it with boxBlur, lays it on black and
 * scales the result up. boxBlur works in place and sends each row and then each column through
 * blurLine, three times over.
 */
#include "views/player/ArtworkBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ArtworkBlur {
namespace {

// One pass along a line of `count` pixels `stride` apart, a running sum over 2r + 1 pixels with
// the edge pixels repeated.
void blurLine(QRgb* line, int count, int stride, int radius, std::vector<QRgb>& scratch) {
    // The line is overwritten while the sum still needs its old pixels, so the sum reads from this
    // copy. The buffer is shared between lines to save allocations.
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = line[i * stride];
    }
    const int window = 2 * radius + 1;
    auto at = [&](int i) { return scratch[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    int a = 0, r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        a += qAlpha(p);
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
    }
    // With radius 1 the values 9, 0, 0 start with the sum 9 + 9 + 0 = 18 and become 6, 3, 0.
    for (int i = 0; i < count; ++i) {
        line[i * stride] = qRgba(r / window, g / window, b / window, a / window);
        const QRgb out = at(i - radius);
        const QRgb in = at(i + radius + 1);
        a += qAlpha(in) - qAlpha(out);
        r += qRed(in) - qRed(out);
        g += qGreen(in) - qGreen(out);
        b += qBlue(in) - qBlue(out);
    }
}

} // namespace

void boxBlur(QImage& image, int radius) {
    if (radius < 1 || image.isNull()) {
        return;
    }
    // This format has 32 bits per pixel, which the cast to QRgb relies on. Premultiplied colour
    // keeps transparent pixels from tinting their neighbours.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    std::vector<QRgb> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            blurLine(pixels + y * stride, w, 1, radius, scratch);
        }
        for (int x = 0; x < w; ++x) {
            blurLine(pixels + x, h, stride, radius, scratch);
        }
    }
}

QImage backdrop(const QImage& artwork, QSize size, int radius, double scale, double opacity) {
    if (artwork.isNull() || size.isEmpty()) {
        return {};
    }
    // Blurring a small copy and enlarging it looks the same and costs a fraction.
    constexpr int shrink = 8;
    // Rounded up, so a tiny window still gives at least one pixel: 1920 × 1080 becomes 240 × 135,
    // and enlarged by 1.3 it is 312 × 176. A radius of 80 becomes 5.
    const QSize small((size.width() + shrink - 1) / shrink, (size.height() + shrink - 1) / shrink);
    const QSize enlarged(static_cast<int>(std::ceil(small.width() * scale)),
                         static_cast<int>(std::ceil(small.height() * scale)));
    const QImage filled = artwork.scaled(enlarged, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage piece = filled.copy((filled.width() - small.width()) / 2, (filled.height() - small.height()) / 2,
                               small.width(), small.height());
    boxBlur(piece, std::max(1, radius / shrink / 2));

    QImage laid(small, QImage::Format_RGB32);
    laid.fill(Qt::black);
    QPainter painter(&laid);
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, piece);
    painter.end();
    return laid.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace ArtworkBlur
