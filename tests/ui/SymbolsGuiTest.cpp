#include "ui/Symbols.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The share of the pixmap's visible pixels that have the colour.
double tintedShare(const QPixmap& pixmap, const QColor& colour) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    int matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128) {
                continue;
            }
            ++visible;
            matching += std::abs(pixel.red() - colour.red()) < 8 &&
                        std::abs(pixel.green() - colour.green()) < 8 &&
                        std::abs(pixel.blue() - colour.blue()) < 8;
        }
    }
    return visible == 0 ? 0.0 : double(matching) / visible;
}

} // namespace

// Catches a Breeze name that does not exist (the icon would be null on a machine set up by
// tools/install-deps) and our own drawings failing to render.
TEST(SymbolsGuiTest, EveryKnownNameDrawsTintedInItsColour) {
    const QColor tint(200, 30, 90);
    for (const QString& name : Symbols::knownNames()) {
        const QIcon icon = Symbols::icon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString() << " -> " << Symbols::themeName(name).toStdString();
        const QPixmap pixmap = Symbols::pixmap(name, 32, tint);
        ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
        EXPECT_GT(tintedShare(pixmap, tint), 0.95) << name.toStdString();
    }
    EXPECT_EQ(QIcon::themeName(), "breeze");
    EXPECT_TRUE(Symbols::icon("no.such.symbol").isNull());
}

TEST(SymbolsGuiTest, WidgetsKeepTheSymbolName) {
    QToolButton button;
    Symbols::apply(&button, "chevron.left", Qt::black);
    EXPECT_EQ(Symbols::symbolName(&button), "chevron.left");
    EXPECT_FALSE(button.icon().isNull());
    QLabel label;
    Symbols::apply(&label, "folder.badge.plus", 80, Qt::blue);
    EXPECT_EQ(Symbols::symbolName(&label), "folder.badge.plus");
    EXPECT_EQ(label.pixmap().size(), QSize(80, 80));
}
