/*
 * Raises real signals in the test process and waits for them to come back as Qt signals; a missing
 * handler would end the whole test program.
 */
#include "platform/QuitSignals.h"

#include "support/Polling.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QList<int> received(QuitSignals& handler, int number) {
    QList<int> numbers;
    QObject::connect(&handler, &QuitSignals::quitRequested, [&](int n) { numbers << n; });
    std::raise(number);
    (void)Polling::until([&] { return !numbers.isEmpty(); }, 2000);
    return numbers;
}

TEST(QuitSignalsTest, EachQuitSignalArrivesOnceOnTheMainThreadInsteadOfEndingTheProcess) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        // A fresh handler each round: the previous one is destroyed first, and must give up its
        // place for this one to install.
        QuitSignals handler;
        ASSERT_TRUE(handler.isInstalled());
        EXPECT_EQ(received(handler, number), QList<int>{number}) << "signal " << number;
    }
}

TEST(QuitSignalsTest, OnlyOneInstanceHandlesTheSignals) {
    QuitSignals first;
    QuitSignals second;
    EXPECT_TRUE(first.isInstalled());
    EXPECT_FALSE(second.isInstalled());
    EXPECT_EQ(received(first, SIGTERM), QList<int>{SIGTERM});
}

} // namespace
