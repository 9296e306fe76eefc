/*
 * Checks the grid's geometry as plain arithmetic, without a widget. A layout call takes the
 * sections with their tile counts, the viewport width, the heading height and a function from tile
 * width to height; the rectangles, hit tests and content size are then read from the result. Tile
 * indices run on through all sections.
 */
#include "ui/TileGridLayout.h"

#include <gtest/gtest.h>

namespace {

int squareTile(int width) {
    return width + 60;
}

TEST(TileGridLayoutTest, ColumnsAreAsManyAsFitAndTilesStayBetweenMinimumAndMaximum) {
    struct Case {
        int viewport;
        bool headers;
        int columns;
        int tileWidth;
    };
    // Margins of 16 each side; headings add 20 on the trailing side.
    for (const Case& c : {Case{100, false, 1, 180}, Case{212, false, 1, 180}, Case{407, false, 1, 220},
                          Case{408, false, 2, 180}, Case{424, false, 2, 188}, Case{600, false, 2, 220},
                          Case{1000, false, 5, 180}, Case{1200, false, 6, 181}, Case{1000, true, 4, 220},
                          Case{428, true, 2, 180}, Case{427, true, 1, 220}}) {
        TileGridLayout layout;
        layout.layOut({{c.headers ? QStringLiteral("A") : QString(), 30}}, c.viewport, 22, squareTile);
        EXPECT_EQ(layout.columns(), c.columns) << c.viewport << (c.headers ? " with headings" : "");
        EXPECT_EQ(layout.tileWidth(), c.tileWidth) << c.viewport;
        EXPECT_GE(layout.tileWidth(), 180);
        EXPECT_LE(layout.tileWidth(), 220);
        // The grid sits centred in the room between the margins.
        const int gridWidth = c.columns * c.tileWidth + (c.columns - 1) * 16;
        const int room = c.viewport - 32 - (c.headers ? 20 : 0);
        // At a viewport of 100 the single tile stays 180 wide and exceeds the room, so there is
        // nothing to centre.
        if (room >= gridWidth) {
            EXPECT_EQ(layout.tileRect(0).left(), 16 + (room - gridWidth) / 2) << c.viewport;
        }
    }
}

TEST(TileGridLayoutTest, SectionsStackHeadingsAndRowsWithTheirSpacing) {
    TileGridLayout layout;
    // 600 wide with headings: room 548, two columns of 220, tiles 280 high.
    layout.layOut({{"#", 3}, {"A", 2}, {"B", 0}, {"C", 1}}, 600, 22, squareTile);
    ASSERT_EQ(layout.columns(), 2);
    EXPECT_EQ(layout.headerRect(0).top(), 16); // the first heading has no extra top padding
    EXPECT_EQ(layout.tileRect(0).top(), 16 + 22 + 20);
    EXPECT_EQ(layout.tileRect(2).top(), 16 + 22 + 20 + 280 + 20); // the third tile starts row two
    // QRect's bottom is the last row inside, hence the + 1. Later headings get 12 extra above the
    // usual 20.
    const int secondHeading = layout.tileRect(2).bottom() + 1 + 20 + 12;
    EXPECT_EQ(layout.headerRect(1).top(), secondHeading);
    EXPECT_EQ(layout.sectionTop(1), secondHeading);
    EXPECT_EQ(layout.tileRect(3).top(), secondHeading + 22 + 20);
    // An empty section is a heading alone.
    EXPECT_EQ(layout.headerRect(2).top(), layout.tileRect(4).bottom() + 1 + 20 + 12);
    EXPECT_EQ(layout.tileRect(5).top(), layout.headerRect(3).bottom() + 1 + 20);
    EXPECT_EQ(layout.contentSize().height(), layout.tileRect(5).bottom() + 1 + 16);
    EXPECT_EQ(layout.sectionOf(0), 0);
    EXPECT_EQ(layout.sectionOf(4), 1);
    // Tile 5 belongs to section 3, as the empty section 2 holds no tiles.
    EXPECT_EQ(layout.sectionOf(5), 3);
    EXPECT_TRUE(layout.headerRect(7).isNull());
}

TEST(TileGridLayoutTest, HitTestingAndRangesFindOnlyTiles) {
    TileGridLayout layout;
    layout.layOut({{QString(), 10}}, 1000, 22, squareTile);
    const QRect second = layout.tileRect(1);
    EXPECT_EQ(layout.indexAt(second.center()), 1);
    EXPECT_FALSE(layout.indexAt(second.topLeft() - QPoint(8, 0)).has_value()); // in the column gap
    EXPECT_FALSE(layout.indexAt(QPoint(second.left(), second.bottom() + 10)).has_value());
    EXPECT_EQ(layout.indicesIn(QRect(0, 0, 1000, 100)), (QList<int>{0, 1, 2, 3, 4}));
    // Rows are 20 apart, and this strip covers only 5 to 14 pixels below the first row.
    EXPECT_EQ(layout.indicesIn(QRect(0, second.bottom() + 5, 1000, 10)), QList<int>{}); // between rows
    EXPECT_EQ(layout.indicesIn(QRect(0, second.bottom() + 5, 1000, 100)), (QList<int>{5, 6, 7, 8, 9}));

    // Replaces the grid with one row of fixed-size tiles that keeps the margins and gaps of 16.
    layout.layOutRow(6, 170, 230);
    EXPECT_EQ(layout.tileRect(2).left(), 16 + 2 * (170 + 16));
    // Tile 0 ends at 185, tile 1 spans 202 to 371 and tile 2 starts at 388, so 200 to 399 touches
    // only the last two.
    EXPECT_EQ(layout.indicesIn(QRect(200, 0, 200, 300)), (QList<int>{1, 2}));
    EXPECT_EQ(layout.contentSize(), QSize(16 + 6 * 170 + 5 * 16 + 16, 16 + 230 + 16));
}

} // namespace
