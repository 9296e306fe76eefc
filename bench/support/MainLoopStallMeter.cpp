/*
 * Keeps the longest gap between timer ticks; a stall counts once the next tick arrives, and an
 * idle loop reads about 1 ms, not 0.
 */
#include "support/MainLoopStallMeter.h"

#include <algorithm>

MainLoopStallMeter::MainLoopStallMeter() : last_(std::chrono::steady_clock::now()) {
    QObject::connect(&tick_, &QTimer::timeout, [this] {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    });
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.start(1);
}
