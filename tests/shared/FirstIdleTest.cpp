#include "shared/FirstIdle.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FirstIdleTest, TheTaskRunsOnceAfterTheLoopFirstWaits) {
    QEventLoop loop;
    int runs = 0;
    FirstIdle::after([&] {
        ++runs;
        loop.quit();
    });
    EXPECT_EQ(runs, 0); // not before the loop has run
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(runs, 1);

    // Later waits leave it alone.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(runs, 1);
}

} // namespace
