#pragma once

#include <functional>
#include <memory>

// The player's repeating progress timer. It lives on the main thread: start and stop may be called
// from any thread and take effect there in call order, so a stop followed by a start leaves exactly
// one running timer.
class PlaybackProgressTimer {
public:
    static constexpr double kIntervalSeconds = 0.5;

    // `tick` runs on the main thread.
    explicit PlaybackProgressTimer(std::function<void()> tick, double intervalSeconds = kIntervalSeconds);
    ~PlaybackProgressTimer();

    PlaybackProgressTimer(const PlaybackProgressTimer&) = delete;
    PlaybackProgressTimer& operator=(const PlaybackProgressTimer&) = delete;

    void start();
    void stop();
    // Main thread only.
    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
