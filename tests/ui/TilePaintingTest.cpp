/*
 * Holds TilePainting::blurred to a slow blur written out in plain loops. Pictures from
 * roundedShape and noise go through both, and the first test counts the pixels that are not black
 * at the reference's alpha. Its cases vary radius and size, down to a single pixel; the second
 * test takes radius 0, where the colours must survive.
 */
#include "ui/TilePainting.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The blur as it reads: each pass sets a value to the mean of the window around it, nothing
// counted outside the image, rows first, then columns, three times.
std::vector<int> referenceBlur(const QImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            alpha[std::size_t(y * w + x)] = qAlpha(image.pixel(x, y));
        }
    }
    // How far the window reaches to each side: radius 8 gives 2, so a window of 5 values.
    const int pass = std::max(1, radius / 3);
    auto along = [&](bool rows) {
        std::vector<int> out(alpha.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int d = -pass; d <= pass; ++d) {
                    const int px = rows ? x + d : x;
                    const int py = rows ? y : y + d;
                    if (px >= 0 && px < w && py >= 0 && py < h) {
                        sum += alpha[std::size_t(py * w + px)];
                    }
                }
                // The divisor stays the full window even where part of it lies outside, so the
                // edges fade, and the division rounds down: a single pixel of alpha 200 with a
                // reach of 2 goes 40, 8, 1, 0.
                out[std::size_t(y * w + x)] = sum / (2 * pass + 1);
            }
        }
        // Replaced only after the whole pass; written in place, later sums would read values
        // already blurred.
        alpha = out;
    };
    for (int i = 0; i < 3; ++i) {
        along(true);
        along(false);
    }
    return alpha;
}

QImage roundedShape(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 51));
    // At 64x48 this is 40x20 with at least 12 clear pixels around it: three passes at radius 8
    // reach 6 pixels and stay inside, at radius 16 up to 15 and meet the edge.
    painter.drawRoundedRect(QRectF(12, 16, size.width() - 24, size.height() - 28), 6, 6);
    return image;
}

QImage noise(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgba(int(random.bounded(256)), 40, 200, int(random.bounded(256))));
        }
    }
    return image;
}

TEST(TilePaintingTest, TheShadowBlurIsThreeBoxPassesOfTheAlphaInBlack) {
    struct Case {
        QImage image;
        int radius;
    };
    const Case cases[] = {
        {roundedShape({64, 48}), 8}, {roundedShape({64, 48}), 16}, {noise({23, 17}), 3},
        {noise({23, 17}), 12},       {noise({5, 40}), 24}, // windows wider than the image
        {noise({1, 1}), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.image.width() << "x" << c.image.height() << ", radius " << c.radius);
        const QImage out = TilePainting::blurred(c.image, c.radius);
        ASSERT_EQ(out.size(), c.image.size());
        ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
        const std::vector<int> expected =
            referenceBlur(c.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), c.radius);
        int differing = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const QRgb pixel = out.pixel(x, y);
                // Colour left over from the noise counts as a difference, not just a wrong alpha.
                differing += pixel != qRgba(0, 0, 0, expected[std::size_t(y * out.width() + x)]) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(TilePaintingTest, NoBlurLeavesThePictureAsItWas) {
    const QImage image = noise({9, 7});
    EXPECT_EQ(TilePainting::blurred(image, 0), image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

} // namespace
