/*
 * Checks when a task handed to FirstIdle::after runs while a native window exists: held back while
 * the window is hidden, run once after it is shown, and run anyway when the limit passes. Both
 * tests drive a nested event loop through runLoop, since the test body itself processes no events.
 */
#include "shared/FirstIdle.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the main thread's loop (waits included) for `ms`, or until `done` holds.
void runLoop(int ms, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done && done()) {
            loop.quit();
        }
    });
    // The condition is polled every 10 ms. Without `done` only the single shot ends the loop.
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(FirstIdleGuiTest, TheTaskWaitsForAWindowOnScreen) {
    QWidget window;
    window.resize(300, 200);
    window.winId(); // a native window, not yet shown
    int runs = 0;
    FirstIdle::after([&] { ++runs; }, 60000);
    runLoop(300);
    EXPECT_EQ(runs, 0) << "ran while no window was on screen";

    window.show();
    runLoop(5000, [&] { return runs > 0; });
    EXPECT_EQ(runs, 1);
    runLoop(100);
    EXPECT_EQ(runs, 1);
}

TEST(FirstIdleGuiTest, AWindowThatStaysHiddenDelaysTheTaskOnlyUpToTheLimit) {
    QWidget window;
    window.winId();
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    FirstIdle::after([&] { ++runs; }, 200);
    runLoop(5000, [&] { return runs > 0; });
    EXPECT_EQ(runs, 1);
    // Ten below the 200 ms limit, because Qt's coarse timers may fire up to 5% early.
    EXPECT_GE(clock.elapsed(), 190);
}

} // namespace
