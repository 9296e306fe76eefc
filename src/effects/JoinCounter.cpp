/*
 * Counts open work under a mutex and posts the step once the count is zero and a step is set,
 * whichever happens last.
 */
#include "effects/JoinCounter.h"

#include "shared/DispatchQueue.h"

void JoinCounter::enter() {
    std::lock_guard guard(mutex_);
    ++open_;
}

void JoinCounter::leave() {
    std::unique_lock lock(mutex_);
    --open_;
    postIfDone(lock);
}

void JoinCounter::notify(std::function<void()> step) {
    std::unique_lock lock(mutex_);
    step_ = std::move(step);
    postIfDone(lock);
}

void JoinCounter::postIfDone(std::unique_lock<std::mutex>& lock) {
    if (open_ > 0 || !step_) {
        return;
    }
    // Emptying step_ under the lock keeps a later call from posting it again.
    std::function<void()> step = std::exchange(step_, nullptr);
    lock.unlock();
    DispatchQueue::main().async(std::move(step));
}
