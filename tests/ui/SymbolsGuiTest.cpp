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

// Views ask for the same few symbols again and again (every paint, every row): each symbol, tint
// and size is drawn once for the whole program, and a change of any of them draws anew.
TEST(SymbolsGuiTest, EachDrawingIsMadeOnceAndKeptApartByWhatItShows) {
    const QColor tint(200, 30, 90);
    const QPixmap first = Symbols::pixmap("play.fill", 24, tint);
    EXPECT_EQ(Symbols::pixmap("play.fill", 24, tint).cacheKey(), first.cacheKey());
    EXPECT_EQ(Symbols::icon("play.fill", tint).pixmap(24).cacheKey(), first.cacheKey());

    struct Case {
        const char* what;
        QString symbol;
        int size;
        QColor tint;
    };
    const Case cases[] = {
        {"another symbol", "pause.fill", 24, tint},
        {"another size", "play.fill", 32, tint},
        {"another tint", "play.fill", 24, QColor(20, 160, 40)},
        {"a tint one step away", "play.fill", 24, QColor(200, 30, 91)},
        {"our own drawing", "star.fill", 24, tint},
    };
    for (const Case& c : cases) {
        const QPixmap other = Symbols::pixmap(c.symbol, c.size, c.tint);
        EXPECT_NE(other.cacheKey(), first.cacheKey()) << c.what;
        EXPECT_EQ(other.size(), QSize(c.size, c.size)) << c.what;
        EXPECT_GT(tintedShare(other, c.tint), 0.95) << c.what;
    }
    // Untinted is not black.
    const QPixmap untinted = Symbols::icon("play.fill").pixmap(24);
    EXPECT_NE(untinted.cacheKey(), Symbols::pixmap("play.fill", 24, Qt::black).cacheKey());
}

// A dimmed icon is blended towards the palette: after a change of appearance it is drawn again.
TEST(SymbolsGuiTest, DimmedDrawingsFollowThePalette) {
    const QPalette before = QApplication::palette();
    const QIcon icon = Symbols::icon("play.fill", Qt::black);
    const QImage onLight = icon.pixmap(24, QIcon::Disabled).toImage();
    QPalette dark = before;
    dark.setColor(QPalette::Disabled, QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(220, 220, 220));
    QApplication::setPalette(dark);
    const QImage onDark = icon.pixmap(24, QIcon::Disabled).toImage();
    QApplication::setPalette(before);
    EXPECT_EQ(icon.pixmap(24, QIcon::Disabled).toImage(), onLight);
    EXPECT_NE(onDark, onLight);
}
