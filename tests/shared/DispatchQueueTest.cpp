/*
 * Pins down how DispatchQueue orders, places, delays and finishes tasks on serial, concurrent,
 * global and main queues. Tasks often report into locals of the test by reference, so a test waits
 * for them, through sync, waitForTasks or a bounded loop, before it reads the results. Main-queue
 * tasks run on the application thread, which is also the test's own, so those tests wait through
 * Polling::until instead of sleeping.
 */
#include "shared/DispatchQueue.h"

#include "support/Polling.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Linux keeps one directory per live thread of the process here, so the number of entries is the
// number of threads.
qsizetype threadsOfThisProcess() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

TEST(DispatchQueueTest, AQueueStartsItsThreadWithItsFirstTask) {
    // If each queue started its thread at once there would be 16 new ones, twice the limit of 8
    // checked below, which leaves room for unrelated threads.
    constexpr int kQueues = 16;
    const qsizetype before = threadsOfThisProcess();
    std::vector<std::unique_ptr<DispatchQueue>> queues;
    for (int i = 0; i < kQueues; ++i) {
        queues.push_back(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.test.idle")));
    }
    // Other threads of the test program may come and go, but not one per idle queue.
    EXPECT_LT(threadsOfThisProcess() - before, kQueues / 2) << "idle queues start no thread";
    queues.pop_back(); // one that never ran anything goes quietly
    // Sized after the pop, so 15 slots. Each task writes only its own slot and the vector never
    // grows, so no lock is needed.
    std::vector<QThread*> ranOn(queues.size());
    for (std::size_t i = 0; i < queues.size(); ++i) {
        queues[i]->async([&ranOn, i] { ranOn[i] = QThread::currentThread(); });
    }
    for (const auto& queue : queues) {
        // A serial queue reaches this empty task only after the one posted before it, so once sync
        // returns the slot is filled.
        queue->sync([] {});
    }
    for (std::size_t i = 0; i < ranOn.size(); ++i) {
        ASSERT_NE(ranOn[i], nullptr);
        EXPECT_NE(ranOn[i], QThread::currentThread());
        // All queues are still alive here, so no QThread address can have been reused and equal
        // pointers would mean a shared thread.
        EXPECT_EQ(std::count(ranOn.begin(), ranOn.end(), ranOn[i]), 1) << "a thread of its own";
    }
}

TEST(DispatchQueueTest, SerialTasksRunInOrderOnTheQueuesOwnThread) {
    DispatchQueue queue("com.velmora.test");
    std::mutex m;
    std::vector<int> order;
    std::vector<QThread*> threads;
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
            threads.push_back(QThread::currentThread());
            EXPECT_TRUE(queue.isCurrent());
        });
    }
    // The empty task is the last in line, so its return means all 500 have run and the vectors can
    // be read without the lock.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], threads[0]);
    }
    EXPECT_NE(threads[0], QThread::currentThread());
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueueTest, AsyncFromManyThreadsKeepsEachPostersOrder) {
    DispatchQueue queue("com.velmora.test");
    std::mutex m;
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                queue.async([&, t, i] {
                    std::lock_guard lock(m);
                    seen[t].push_back(i);
                });
            }
        });
    }
    // Joining comes first: a poster still running could add tasks behind the empty one below, and
    // sync would return before they ran.
    for (auto& p : posters) p.join();
    queue.sync([] {});
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 200u);
        // How the four posters interleave is left open; only the order within each one is
        // promised.
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST(DispatchQueueTest, SyncReturnsTheResult) {
    DispatchQueue queue("com.velmora.test");
    EXPECT_EQ(queue.syncResult([] { return 42; }), 42);
    EXPECT_EQ(queue.syncResult([] { return std::string("x"); }), "x");
}

TEST(DispatchQueueTest, AsyncAfterWaitsAtLeastItsDelay) {
    DispatchQueue queue("com.velmora.test");
    QElapsedTimer timer;
    timer.start();
    std::atomic<qint64> ranAt{-1};
    std::atomic<int> order{0};
    std::atomic<int> lateOrder{0};
    // Posted first but due in 200 ms, it must not hold up the task posted after it: that one takes
    // order 1 and this one 2.
    queue.asyncAfter(0.2, [&] {
        ranAt = timer.elapsed();
        lateOrder = ++order;
    });
    std::atomic<int> earlyOrder{0};
    queue.async([&] { earlyOrder = ++order; });
    // The deadline keeps a lost task from hanging the run: ranAt would stay -1 and the assertion
    // after the loop would fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ranAt < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 5 ms of slack below the 200 ms delay.
    ASSERT_GE(ranAt.load(), 195);
    EXPECT_EQ(earlyOrder.load(), 1);
    EXPECT_EQ(lateOrder.load(), 2);
}

// Delays of seconds are where a coarse timer would cut the most off.
TEST(DispatchQueueTest, AsyncAfterOfSecondsNeverRunsEarly) {
    DispatchQueue serial("com.velmora.test");
    struct Case {
        DispatchQueue* queue;
        double seconds;
        std::atomic<qint64> ranAt{-1};
    };
    Case cases[] = {
        {&serial, 2.5}, {&serial, 3.3}, {&DispatchQueue::global(), 2.5}, {&DispatchQueue::global(), 3.3}};
    QElapsedTimer timer;
    // Started before any task is posted, so the measured times can only come out longer than the
    // delays, never shorter.
    timer.start();
    // By reference, because each task writes into its own array element and the atomic member
    // makes Case impossible to copy.
    for (Case& c : cases) {
        c.queue->asyncAfter(c.seconds, [&c, &timer] { c.ranAt = timer.elapsed(); });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto allRan = [&] {
        return std::all_of(std::begin(cases), std::end(cases), [](const Case& c) { return c.ranAt >= 0; });
    };
    while (!allRan() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const Case& c : cases) {
        // No slack this time: 2.5 s must read at least 2500 ms. A coarse Qt timer may be off by 5
        // percent, here 125 ms, which would show.
        EXPECT_GE(c.ranAt.load(), static_cast<qint64>(c.seconds * 1000)) << c.queue->label().toStdString();
    }
}

TEST(DispatchQueueTest, DestructionRunsQueuedTasksAndCancelsDelayedOnes) {
    // The tasks share ownership of the counters, so one that wrongly ran after the queue was gone
    // would still write to live memory and be noticed.
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto delayedRan = std::make_shared<std::atomic<bool>>(false);
    {
        DispatchQueue queue("com.velmora.test");
        // Keeps the queue busy for 50 ms, so the ten tasks are still waiting when the destructor
        // starts.
        queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
        for (int i = 0; i < 10; ++i) {
            queue.async([ran] { ++*ran; });
        }
        queue.asyncAfter(0.3, [delayedRan] { *delayedRan = true; });
    }
    // Nothing waits between the end of the scope and this check, so the destructor itself has to
    // finish the ten tasks.
    EXPECT_EQ(ran->load(), 10);
    // Sleeps past the 300 ms delay, so a delayed task that was not cancelled would have run by
    // now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(delayedRan->load());
}

TEST(DispatchQueueTest, MainQueueRunsOnTheApplicationThreadInOrder) {
    std::vector<int> order;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // No lock is needed: the worker only posts, while the tasks and the checks all run on
            // the application thread.
            DispatchQueue::main().async([&, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    worker.join();
    ASSERT_TRUE(Polling::until([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], QCoreApplication::instance()->thread());
    }
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
}

TEST(DispatchQueueTest, MainAsyncAfterUsesATimerOnTheMainThread) {
    bool ran = false;
    QElapsedTimer timer;
    timer.start();
    DispatchQueue::main().asyncAfter(0.1, [&] { ran = true; });
    // One pass over the events well before the 100 ms are up shows that the task is not simply
    // posted at once.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(Polling::until([&] { return ran; }));
    EXPECT_GE(timer.elapsed(), 95);
}

TEST(DispatchQueueTest, SyncFromAnotherQueueOntoMainWaits) {
    DispatchQueue queue("com.velmora.test");
    std::atomic<bool> done{false};
    int value = 0;
    queue.async([&] {
        // Blocks the queue's thread until the application thread runs the lambda, so the test must
        // keep handling events; a plain sleep loop would leave both sides waiting.
        value = DispatchQueue::main().syncResult([] { return 5; });
        // Set after value, so a reader that sees done also sees the 5.
        done = true;
    });
    ASSERT_TRUE(Polling::until([&] { return done.load(); }));
    EXPECT_EQ(value, 5);
}

TEST(DispatchQueueTest, GlobalAndConcurrentQueuesRunEverything) {
    DispatchQueue artwork("com.velmora.artwork", DispatchQueue::Kind::Concurrent);
    std::atomic<int> count{0};
    for (int i = 0; i < 100; ++i) {
        artwork.async([&] { ++count; });
        DispatchQueue::global().async([&] { ++count; });
    }
    artwork.asyncAfter(0.05, [&] { ++count; });
    EXPECT_EQ(artwork.syncResult([] { return 1; }), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // 100 tasks on each of the two queues plus the delayed one make 201. Concurrent tasks may end
    // in any order, so the total is polled.
    while (count < 201 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(count.load(), 201);
}

// The end of the program waits here for work that reads what the end destroys; on a concurrent
// queue the follow-ups a task starts while the wait runs are waited for too (a load's next step).
TEST(DispatchQueueTest, WaitForTasksReturnsAfterTheTasksHandedOver) {
    constexpr int kChains = 8;
    constexpr int kSteps = 40;
    DispatchQueue pool(QStringLiteral("com.velmora.test.pool"), DispatchQueue::Kind::Concurrent);
    std::atomic<int> steps{0};
    std::function<void(int)> step = [&](int left) {
        ++steps;
        if (left > 1) {
            // Posted while the current step is still running, so a chain never has a moment with
            // no unfinished task. step(40) counts 40 times, down to step(1), which posts nothing.
            pool.async([&step, left] { step(left - 1); });
        }
    };
    for (int i = 0; i < kChains; ++i) {
        pool.async([&step] { step(kSteps); });
    }
    // Needed before the scope ends as well: step and steps are destroyed before pool, and the
    // tasks use both by reference.
    pool.waitForTasks();
    EXPECT_EQ(steps.load(), kChains * kSteps);

    DispatchQueue serial(QStringLiteral("com.velmora.test.serial"));
    std::vector<int> ran;
    for (int i = 0; i < 100; ++i) {
        // The plain vector needs no lock because a serial queue runs one task at a time.
        serial.async([&ran, i] { ran.push_back(i); });
    }
    serial.waitForTasks();
    EXPECT_EQ(ran.size(), 100u);
    EXPECT_EQ(serial.unfinishedTasks(), 0);
}

TEST(DispatchQueueTest, ABoundedWaitReturnsFalseWhileATaskRunsAndTrueOnceItEnded) {
    DispatchQueue pool(QStringLiteral("com.velmora.test.pool"), DispatchQueue::Kind::Concurrent);
    DispatchQueue serial(QStringLiteral("com.velmora.test.serial"));
    for (DispatchQueue* queue : {&pool, &serial}) {
        std::atomic<bool> release{false};
        std::atomic<bool> started{false};
        queue->async([&] {
            started = true;
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Without this the bounded wait could begin before the task does, and the test would not
        // show a wait against a running task.
        while (!started) {
            std::this_thread::yield();
        }
        EXPECT_FALSE(queue->waitForTasksFor(50)) << queue->label().toStdString();
        release = true;
        // The limit is only a ceiling, as the wait returns when the task ends. The task uses
        // release and started by reference, so it must be over before this pass of the loop ends.
        EXPECT_TRUE(queue->waitForTasksFor(60000)) << queue->label().toStdString();
    }
}

TEST(DispatchQueueDeathTest, SyncOntoTheCurrentQueueIsAProgrammingError) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which matters in a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DispatchQueue queue("com.velmora.test");
            queue.sync([&] { queue.sync([] {}); });
        },
        "would deadlock");
}
