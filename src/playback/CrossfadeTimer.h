#pragma once

#include <functional>
#include <memory>

// The crossfade's step timer on the main thread: a fixed number of steps a fixed interval apart.
// start and cancel may be called from any thread and take effect there in call order; a start
// replaces a fade still running, so steps of an earlier fade never follow a later one's.
class CrossfadeTimer {
public:
    // `step` runs on the main thread with the step number, 1 to `steps`; the timer ends itself
    // after the last one.
    using Step = std::function<void(int step)>;

    CrossfadeTimer();
    ~CrossfadeTimer();

    CrossfadeTimer(const CrossfadeTimer&) = delete;
    CrossfadeTimer& operator=(const CrossfadeTimer&) = delete;

    void start(double intervalSeconds, int steps, Step step);
    void cancel();
    // Main thread only.
    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
