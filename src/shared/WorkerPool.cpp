#include "shared/WorkerPool.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

std::size_t WorkerPool::defaultThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

WorkerPool::WorkerPool(std::size_t threads, Priority priority)
    : size_(std::max<std::size_t>(threads, 1)), priority_(priority) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
        if (threads_.empty()) {
            threads_.reserve(size_);
            for (std::size_t i = 0; i < size_; ++i) {
                threads_.emplace_back([this] { run(); });
            }
        }
    }
    wake_.notify_one();
}

void WorkerPool::run() {
    if (priority_ == Priority::belowNormal) {
        // Linux keeps a nice value per thread; raising one's own needs no privilege.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    }
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            return; // stopping, and nothing is left to run
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        task();
        task = nullptr; // what it holds goes before the lock is taken again
        guard.lock();
    }
}
