#pragma once

#include <functional>
#include <memory>
#include <mutex>

// Waits for several pieces of work that finish on any thread, then runs one step on the main
// queue: enter() per piece, leave() when it is done, notify() once with the step.
class JoinCounter {
public:
    static std::shared_ptr<JoinCounter> make() { return std::shared_ptr<JoinCounter>(new JoinCounter()); }

    void enter();
    void leave();
    // Runs `step` on the main queue once every entered piece has left (at once when none is open).
    void notify(std::function<void()> step);

private:
    JoinCounter() = default;
    void postIfDone(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    int open_ = 0;
    std::function<void()> step_;
};
