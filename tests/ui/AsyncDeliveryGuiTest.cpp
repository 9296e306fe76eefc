/*
 * Runs work through AsyncDelivery and checks that it leaves the main thread, that its answer comes
 * back on the main thread, and that an answer is dropped once it is out of date or its receiver is
 * gone. No event loop runs on its own here, so the tests pump events themselves after starting a
 * run. Atomic flags hold a worker back until the main thread has done the step under test.
 */
#include "ui/AsyncDelivery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// Ends when done() holds or the time is up and does not say which, so callers must check the
// result themselves.
void spinUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Lets every queued answer arrive.
void settle() {
    // A dropped answer gives no event to wait for, so this always waits the full 200 ms.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace

TEST(AsyncDeliveryGuiTest, WorkRunsOffTheMainThreadAndAnswersOnIt) {
    QWidget page;
    AsyncDelivery delivery(&page);
    // Starts as true, so the check below passes only if the work really ran and stored false.
    std::atomic<bool> workOnMain{true};
    bool answerOnMain = false;
    int answer = 0;
    delivery.run(
        [&] {
            workOnMain = QThread::currentThread() == qApp->thread();
            return 42;
        },
        [&](int value) {
            answerOnMain = QThread::currentThread() == qApp->thread();
            answer = value;
        });
    spinUntil([&] { return answer != 0; });
    EXPECT_EQ(answer, 42);
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(answerOnMain);
}

TEST(AsyncDeliveryGuiTest, OnlyTheNewestAnswerOfALivingReceiverArrives) {
    struct Case {
        const char* what;
        std::function<void(AsyncDelivery&, std::unique_ptr<QWidget>&)> afterStart;
        bool delivered;
    };
    const Case cases[] = {
        {"nothing in between", [](AsyncDelivery&, std::unique_ptr<QWidget>&) {}, true},
        {"receiver closed", [](AsyncDelivery&, std::unique_ptr<QWidget>& page) { page.reset(); }, false},
        {"invalidated", [](AsyncDelivery& d, std::unique_ptr<QWidget>&) { d.invalidate(); }, false},
    };
    for (const Case& c : cases) {
        auto page = std::make_unique<QWidget>();
        AsyncDelivery delivery(page.get());
        std::atomic<bool> release{false};
        bool delivered = false;
        delivery.run(
            [&] {
                // The worker waits here, so afterStart is sure to act before the work is finished.
                while (!release) {
                    QThread::msleep(1);
                }
            },
            [&] { delivered = true; });
        c.afterStart(delivery, page);
        release = true;
        settle();
        EXPECT_EQ(delivered, c.delivered) << c.what;
    }
}

TEST(AsyncDeliveryGuiTest, ALaterRunSupersedesAnEarlierOneThatFinishesLast) {
    QWidget page;
    AsyncDelivery delivery(&page);
    std::atomic<bool> releaseFirst{false};
    QStringList answers;
    delivery.run(
        [&] {
            while (!releaseFirst) {
                QThread::msleep(1);
            }
            return QStringLiteral("old");
        },
        [&](QString text) { answers << text; });
    delivery.run([] { return QStringLiteral("new"); }, [&](QString text) { answers << text; });
    spinUntil([&] { return !answers.isEmpty(); });
    // "new" has arrived by now; the first run may finish only after it, and its "old" must not be
    // added.
    releaseFirst = true;
    settle();
    EXPECT_EQ(answers, QStringList{"new"});
}
