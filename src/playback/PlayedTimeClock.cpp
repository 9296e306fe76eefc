/*
 * Adds up finished playing spans and, while running, the one still open.
 */
#include "playback/PlayedTimeClock.h"

double PlayedTimeClock::secondsLocked(Clock::time_point now) const {
    const double current = running_ ? std::chrono::duration<double>(now - since_).count() : 0.0;
    return accumulated_ + current;
}

double PlayedTimeClock::restart(bool playing, Clock::time_point now) {
    std::lock_guard guard(lock_);
    const double played = secondsLocked(now);
    accumulated_ = 0;
    running_ = playing;
    since_ = now;
    return played;
}

void PlayedTimeClock::setRunning(bool playing, Clock::time_point now) {
    std::lock_guard guard(lock_);
    if (playing == running_) {
        return;
    }
    // Banks the span under the old running_ value, so this must come before the change: 10 s
    // played, 5 s paused and 3 s played make 13.
    accumulated_ = secondsLocked(now);
    running_ = playing;
    since_ = now;
}

double PlayedTimeClock::seconds(Clock::time_point now) const {
    std::lock_guard guard(lock_);
    return secondsLocked(now);
}
