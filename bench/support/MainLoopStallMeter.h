#pragma once

#include <QTimer>

#include <chrono>

// The longest time the calling thread's event loop went without turning, measured by a 1 ms timer
// from construction on: what a user would see as a frozen window.
class MainLoopStallMeter {
public:
    MainLoopStallMeter();
    double longestMs() const { return longest_; }

private:
    QTimer tick_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};
