#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;

// Keeps the program's MusicBrainz requests at least one interval apart, whoever sends them. A request
// that finds the slot taken waits; the newest waiting one goes next (what the user looks at now), and
// beyond the bound the oldest waiting one is dropped unsent, so scrolling past thousands of albums
// queues no hours of requests. Waiting is a scheduled start, never a sleeping thread.
class MusicBrainzSpacer {
public:
    using Task = std::function<void()>;

    static MusicBrainzSpacer& shared();
    explicit MusicBrainzSpacer(double intervalSeconds = kIntervalSeconds, int maxWaiting = kMaxWaiting);
    // Waiting requests are forgotten, neither started nor dropped.
    ~MusicBrainzSpacer();
    MusicBrainzSpacer(const MusicBrainzSpacer&) = delete;
    MusicBrainzSpacer& operator=(const MusicBrainzSpacer&) = delete;

    // `start` runs at once on the calling thread when the slot is free, else later on the spacer's own
    // thread; `dropped` runs instead when the request is pushed out of the wait.
    void schedule(Task start, Task dropped);
    int waitingCount() const;

    static constexpr double kIntervalSeconds = 1.0;
    static constexpr int kMaxWaiting = 60;

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Task start;
        Task dropped;
    };
    void armTimer(Clock::time_point now); // under mutex_
    void fire();

    const Clock::duration interval_;
    const int maxWaiting_;
    mutable std::mutex mutex_; // guards the fields below; never held while a task runs
    std::optional<Clock::time_point> last_;
    std::deque<Waiting> waiting_; // oldest first
    bool timerArmed_ = false;
    std::unique_ptr<DispatchQueue> timerQueue_; // last: it stops before the rest goes
};
