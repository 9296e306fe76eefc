/*
 * Checks the colour tint laid over a window's palette: which roles it changes, how it fades, and
 * that it is worked out again when the appearance changes. The tests set a colour on a WindowTint,
 * run the event loop for as long as the fade takes, and compare the window's palette with a blend
 * computed here from the untinted one. Appearance changes go in through a preferences file of the
 * test's own.
 */
#include "app/AppAppearance.h"
#include "app/WindowTint.h"
#include "shared/Preferences.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the event loop for at least the given time, so timers and animations advance; a plain sleep
// would leave the fade standing still.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

const QPalette::ColorRole tintedRoles[] = {QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                                           QPalette::Button};

// Compares the four tinted roles with a blend of 0.12 over the given base palette. Each channel
// may be off by one, which leaves room for rounding.
void expectBlendOver(const QWidget& widget, const QPalette& base, const QColor& colour, const char* what) {
    for (QPalette::ColorRole role : tintedRoles) {
        const QColor expected = Theme::blend(base.color(role), colour, 0.12);
        const QColor actual = widget.palette().color(role);
        EXPECT_NEAR(actual.red(), expected.red(), 1) << what << " role " << role;
        EXPECT_NEAR(actual.green(), expected.green(), 1) << what << " role " << role;
        EXPECT_NEAR(actual.blue(), expected.blue(), 1) << what << " role " << role;
    }
}

} // namespace

// A tint computed once over the light palette would leave a light window after a switch to dark.
TEST(WindowTintGuiTest, TheBlendFollowsEveryChangeOfAppearance) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("preferences.json"), 0.0);
    AppAppearance appearance(preferences);
    QWidget window;
    window.show();
    WindowTint tint(&window);
    const QColor red(220, 40, 40);
    tint.setColor(red);
    spin(WindowTint::fadeMs + 150);
    ASSERT_DOUBLE_EQ(tint.strength(), 1.0);

    // Dark comes twice, so going back to a look that was already shown is checked too.
    for (const char* look : {"dark", "light", "dark"}) {
        preferences.setString(AppAppearance::preferenceKey, look);
        QApplication::processEvents();
        const auto scheme = *AppAppearance::colorScheme(look);
        expectBlendOver(window, AppAppearance::palette(scheme), red, look);
    }
    // Text colours are the look's own.
    EXPECT_EQ(window.palette().color(QPalette::WindowText),
              AppAppearance::palette(AppAppearance::ColorScheme::dark).color(QPalette::WindowText));

    // Another colour shows at once; no colour fades back to the plain palette.
    const QColor blue(30, 60, 230);
    tint.setColor(blue);
    expectBlendOver(window, QApplication::palette(), blue, "blue");
    tint.setColor(std::nullopt);
    // Removing the colour fades as well, so the plain palette is compared only after the full fade
    // and 150 ms to spare.
    spin(WindowTint::fadeMs + 150);
    EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    // The appearance applies to the whole application, so it is handed back to the system's before
    // the next test.
    preferences.setString(AppAppearance::preferenceKey, "system");
    QApplication::processEvents();
}

TEST(WindowTintGuiTest, TheTintFadesInOverHalfASecond) {
    QWidget window;
    window.show();
    WindowTint tint(&window);
    const QColor plain = window.palette().color(QPalette::Window);
    tint.setColor(QColor(0, 200, 0));
    // A third of the fade has to give a strength strictly between 0 and 1. The full fade time
    // added after it then passes the end for certain.
    spin(WindowTint::fadeMs / 3);
    EXPECT_GT(tint.strength(), 0.0);
    EXPECT_LT(tint.strength(), 1.0);
    spin(WindowTint::fadeMs);
    EXPECT_DOUBLE_EQ(tint.strength(), 1.0);
    EXPECT_NE(window.palette().color(QPalette::Window), plain);
}
