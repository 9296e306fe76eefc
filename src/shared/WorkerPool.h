#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run the tasks handed to them, oldest first, from one queue: work that
// arrives as a long stream (a scan's files) keeps the same threads busy from start to end instead
// of starting and joining threads for every part of it. The threads start with the first task.
class WorkerPool {
public:
    // Up to eight threads, one per processor: for work on files, which waits on the disk.
    static std::size_t defaultThreads();

    enum class Priority { normal, belowNormal };
    // `belowNormal` threads yield the processor to the process's other threads (and programs) when it
    // is short: for work that another thread waits on less than they wait on it.
    explicit WorkerPool(std::size_t threads = defaultThreads(), Priority priority = Priority::normal);
    // Runs every task already handed in, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread, a task of the pool's included. A task must not throw.
    void submit(std::function<void()> task);
    std::size_t threadCount() const { return size_; }

private:
    void run();

    const std::size_t size_;
    const Priority priority_;
    std::mutex lock_; // guards everything below
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
