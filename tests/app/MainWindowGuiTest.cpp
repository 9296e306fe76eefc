#include "app/MainWindow.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

TEST(MainWindowGuiTest, OpensTitledVelmoraAndClosesCleanly) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Velmora");
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

// The screen's room (available geometry, panels taken off) → the client size a new window takes.
TEST(MainWindowGuiTest, ANewWindowFitsTheScreenButNeverShrinksBelowItsMinimum) {
    struct Case {
        QSize available, expected;
    };
    const Case cases[] = {
        {{1920, 1048}, {1200, 800}}, // the default fits with its frame
        {{1280, 768}, {1200, 728}},  // 1280 × 800 less a panel: the title bar must stay on screen
        {{1280, 800}, {1200, 760}},  {{1100, 700}, {1092, 660}},
        {{1024, 600}, {1016, 600}}, // as low as the minimum, no lower
        {{800, 480}, {1000, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainWindow::initialSize(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
    }
}

TEST(MainWindowGuiTest, OpensWithinItsScreensRoom) {
    MainWindow window;
    const QSize room = window.screen()->availableGeometry().size();
    EXPECT_EQ(window.size(), MainWindow::initialSize(room));
    EXPECT_GE(window.width(), window.minimumWidth());
    EXPECT_GE(window.height(), window.minimumHeight());
}
