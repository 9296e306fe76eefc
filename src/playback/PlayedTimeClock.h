#pragma once

#include <chrono>
#include <mutex>

// Seconds a track has been heard: a clock that runs only while the player plays, so a pause,
// a stop or time spent in another track does not count. Any thread.
class PlayedTimeClock {
public:
    using Clock = std::chrono::steady_clock;

    // The seconds of the track that ends here; the clock starts again for the next one.
    double restart(bool playing, Clock::time_point now = Clock::now());
    void setRunning(bool playing, Clock::time_point now = Clock::now());
    double seconds(Clock::time_point now = Clock::now()) const;

private:
    double secondsLocked(Clock::time_point now) const; // lock_ held

    mutable std::mutex lock_;
    double accumulated_ = 0;
    bool running_ = false;
    Clock::time_point since_{};
};
