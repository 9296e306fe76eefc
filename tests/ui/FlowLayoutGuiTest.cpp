/*
 * Puts four blocks of fixed preferred size into a FlowLayout and checks, for several widths, the
 * height it asks for and where each block lands.
 */
#include "ui/FlowLayout.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A child of a fixed preferred size.
class Block : public QWidget {
public:
    Block(int width, QWidget* parent) : QWidget(parent), width_(width) {}
    QSize sizeHint() const override { return {width_, 30}; }

private:
    int width_;
};

} // namespace

TEST(FlowLayoutGuiTest, ItemsKeepTheirSizeAndWrapWhereTheWidthRunsOut) {
    struct Case {
        int width;
        QList<QPoint> positions;
        int height;
    };
    // Blocks of 100, 120, 80 and 100 px, 12 apart across and down.
    const Case cases[] = {
        {500, {{0, 0}, {112, 0}, {244, 0}, {336, 0}}, 30},
        {436, {{0, 0}, {112, 0}, {244, 0}, {336, 0}}, 30}, // exactly wide enough
        {435, {{0, 0}, {112, 0}, {244, 0}, {0, 42}}, 72},
        {150, {{0, 0}, {0, 42}, {0, 84}, {0, 126}}, 156},
        {50, {{0, 0}, {0, 42}, {0, 84}, {0, 126}}, 156}, // never squeezed
    };
    // One row needs 100 + 12 + 120 + 12 + 80 + 12 + 100 = 436 px. At 435 the last block wraps to y
    // = 30 + 12 = 42, for a height of 72. At 150 no two neighbours fit, so there are four rows: 4
    // * 30 + 3 * 12 = 156.
    for (const Case& c : cases) {
        QWidget host;
        auto* layout = new FlowLayout(12, 12, &host);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<QWidget*> blocks;
        for (int width : {100, 120, 80, 100}) {
            blocks << new Block(width, &host);
            layout->addWidget(blocks.last());
        }
        EXPECT_EQ(layout->heightForWidth(c.width), c.height) << c.width;
        // Places the blocks at once, so the host need not be shown.
        layout->setGeometry(QRect(0, 0, c.width, c.height));
        for (int i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks.at(i)->pos(), c.positions.at(i)) << c.width << " block " << i;
            EXPECT_EQ(blocks.at(i)->width(), blocks.at(i)->sizeHint().width());
        }
    }
}
