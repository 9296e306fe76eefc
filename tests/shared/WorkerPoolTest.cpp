/*
 * Checks that a WorkerPool runs each submitted task once, on a bounded set of its own threads, and
 * that its destructor waits for outstanding work. The tests put the pool in an inner block and
 * check results after it, using the end of the block as the point where all tasks are done.
 * Anything a task captures must therefore be declared before that block.
 */
#include "shared/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

TEST(WorkerPoolTest, ManyTasksFromSeveralThreadsRunOnceEachOnTheSameFewThreads) {
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<std::atomic<int>> runs(4000);
    {
        WorkerPool pool(3);
        std::vector<std::thread> submitters;
        for (int s = 0; s < 4; ++s) {
            // `s` is copied because the loop variable changes while the thread starts. The four
            // ranges of 1000 do not overlap, so together they cover each index of `runs` once.
            submitters.emplace_back([&, s] {
                for (int i = s * 1000; i < (s + 1) * 1000; ++i) {
                    pool.submit([&, i] {
                        ++runs[static_cast<std::size_t>(i)];
                        std::lock_guard guard(lock);
                        threads.insert(std::this_thread::get_id());
                    });
                }
            });
        }
        for (std::thread& submitter : submitters) {
            // The submitters use the pool, so they must finish before the end of the block
            // destroys it.
            submitter.join();
        }
    } // the destructor waits for every task handed in
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].load(), 1) << "task " << i;
    }
    EXPECT_LE(threads.size(), 3u) << "no thread is started per task or per call";
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerPoolTest, TasksStillQueuedAtDestructionAndTheirFollowUpsRun) {
    std::atomic<int> done{0};
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    {
        WorkerPool pool(1);
        // The only thread is held, so everything below is still queued when the pool goes.
        pool.submit([&] {
            std::unique_lock guard(lock);
            released.wait(guard, [&] { return open; });
        });
        for (int i = 0; i < 10; ++i) {
            pool.submit([&] {
                ++done;
                // The pool has to accept work from its own tasks even while its destructor waits,
                // otherwise these ten would be lost.
                pool.submit([&] { ++done; }); // handed in by a task while the pool stops
            });
        }
        {
            std::lock_guard guard(lock);
            open = true;
        }
        // `open` was set under the lock and the waiting task tests it as a predicate, so this
        // works even if that task has not started to wait yet.
        released.notify_all();
    }
    // Ten queued tasks plus one follow-up from each.
    EXPECT_EQ(done.load(), 20);
}

TEST(WorkerPoolTest, AskedForNoThreadsItStillRunsItsTasks) {
    EXPECT_GE(WorkerPool::defaultThreads(), 1u);
    EXPECT_LE(WorkerPool::defaultThreads(), 8u);
    std::atomic<bool> ran{false};
    {
        WorkerPool none(0);
        EXPECT_EQ(none.threadCount(), 1u);
        none.submit([&] { ran = true; });
    }
    EXPECT_TRUE(ran);
}

TEST(WorkerPoolTest, ThreadsBelowNormalRunAtALowerPriorityThanTheirCaller) {
    // On Linux getpriority with a thread id gives the nice value of that single thread, and a
    // larger value means a lower priority.
    const int caller = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    // Outside the nice range of -20 to 19, so a task that never ran cannot pass for a real
    // reading.
    std::atomic<int> normal{-100};
    std::atomic<int> below{-100};
    {
        WorkerPool same(1);
        same.submit([&] { normal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); });
        WorkerPool yielding(1, WorkerPool::Priority::belowNormal);
        yielding.submit([&] { below = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); });
    }
    EXPECT_EQ(normal.load(), caller);
    EXPECT_GT(below.load(), caller);
}
