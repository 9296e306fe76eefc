/*
 * Feeds painted images to ColorExtractor::dominantColor and checks the average it returns. Pixels
 * that are too dark, too bright or transparent do not count, and when none is left there is no
 * colour.
 */
#include "playback/ColorExtractor.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {
QImage filled(const QColor& color, int w = 64, int h = 48) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}
} // namespace

TEST(ColorExtractorTest, CoversWithoutMidBrightnessPixelsGiveNoColour) {
    EXPECT_FALSE(ColorExtractor::dominantColor(QImage()).has_value());
    EXPECT_FALSE(ColorExtractor::dominantColor(filled(Qt::black)).has_value());
    EXPECT_FALSE(ColorExtractor::dominantColor(filled(Qt::white)).has_value());
    // The colour itself lies well inside the brightness band; its zero alpha is what excludes it.
    EXPECT_FALSE(ColorExtractor::dominantColor(filled(QColor(200, 40, 90, 0))).has_value());
}

TEST(ColorExtractorTest, TheBrightnessBandIsInclusive) {
    const struct {
        int grey;
        bool counted;
    } table[] = {{38, false}, {39, true}, {229, true}, {230, false}};
    for (const auto& row : table) {
        EXPECT_EQ(ColorExtractor::dominantColor(filled(QColor(row.grey, row.grey, row.grey))).has_value(), row.counted)
            << row.grey;
    }
}

TEST(ColorExtractorTest, AUniformCoverGivesItsColourOpaque) {
    const auto color = ColorExtractor::dominantColor(filled(QColor(40, 120, 200), 1000, 300));
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->red(), 40);
    EXPECT_EQ(color->green(), 120);
    EXPECT_EQ(color->blue(), 200);
    EXPECT_EQ(color->alpha(), 255);
}

TEST(ColorExtractorTest, AMixedCoverAveragesOnlyTheCountedPixels) {
    QImage image = filled(Qt::black, 200, 200);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 200, QColor(200, 0, 100));   // brightness 0.39: counted
    painter.fillRect(100, 0, 100, 200, QColor(100, 100, 100)); // 0.39: counted
    // Painting must be finished before the image is read.
    painter.end();
    const auto color = ColorExtractor::dominantColor(image);
    ASSERT_TRUE(color.has_value());
    // Two equal halves are averaged per channel: red (200 + 100) / 2 = 150, green (0 + 100) / 2 =
    // 50, blue 100.
    EXPECT_NEAR(color->red(), 150, 2);
    EXPECT_NEAR(color->green(), 50, 2);
    EXPECT_NEAR(color->blue(), 100, 2);
}
