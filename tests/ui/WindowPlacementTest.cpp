/*
 * Checks the rectangle WindowPlacement::centred returns for a wanted size, a minimum size, the
 * window to open over and the free screen area, one table row per situation.
 */
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

// A 600 × 650 window (580 at least) opened over a main window on screens of several sizes, with a
// panel at the top of the 1280 × 800 one.
TEST(WindowPlacementTest, CentresOverTheWindowAndStaysInsideTheScreen) {
    const QSize wanted(600, 650);
    const QSize minimum(550, 580);
    // Expectations that touch the top of the screen are written with this constant, so they follow
    // it if it changes.
    const int bar = WindowPlacement::titleBarAllowance;
    struct Case {
        const char* what;
        QRect over;
        QRect available;
        QRect expected;
    };
    // The first case is plain centring: 140 + (1000 - 600) / 2 = 340 and 50 + (700 - 650) / 2 =
    // 75. The low window would give 425, but 800 - 650 = 150 is the lowest top that shows the
    // bottom edge.
    const Case cases[] = {
        {"centred over a main window in the middle", QRect(140, 50, 1000, 700), QRect(0, 0, 1280, 800),
         QRect(340, 75, 600, 650)},
        {"a main window at the left edge: moved right, never off the screen", QRect(-300, 60, 800, 700),
         QRect(0, 0, 1280, 800), QRect(0, 85, 600, 650)},
        {"a main window low on the screen: lifted so the bottom shows", QRect(200, 400, 1000, 700),
         QRect(0, 0, 1280, 800), QRect(400, 800 - 650, 600, 650)},
        {"a screen too short for 650: shrunk to what is free under the title bar",
         QRect(0, 0, 1280, 700), QRect(0, 24, 1280, 640), QRect(340, 24 + bar, 600, 640 - bar)},
        {"never below the minimum: the top stays on the screen", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600),
         QRect(100, bar, 600, 580)},
        {"no window to open over: the screen's middle", QRect(), QRect(0, 0, 1280, 800),
         QRect(340, 91, 600, 650)},
        {"a second screen to the right", QRect(2000, 100, 1000, 700), QRect(1280, 0, 1920, 1080),
         QRect(2200, 125, 600, 650)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowPlacement::centred(wanted, minimum, c.over, c.available), c.expected) << c.what;
    }
}
