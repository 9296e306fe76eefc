/*
 * Hands out one start slot per interval: schedule() takes a free slot on the caller's thread or
 * queues the request, and a single timer calls fire(), which starts the newest waiting one and
 * rearms for the rest. Both paths set last_ under the mutex before the task runs, and run the task
 * after releasing it.
 */
#include "metadata/MusicBrainzSpacer.h"

#include "shared/DispatchQueue.h"

MusicBrainzSpacer& MusicBrainzSpacer::shared() {
    static MusicBrainzSpacer* spacer = new MusicBrainzSpacer();
    return *spacer;
}

MusicBrainzSpacer::MusicBrainzSpacer(double intervalSeconds, int maxWaiting)
    : interval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds))),
      maxWaiting_(maxWaiting), timerQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.musicbrainz"))) {}

MusicBrainzSpacer::~MusicBrainzSpacer() {
    {
        std::lock_guard lock(mutex_);
        waiting_.clear();
    }
    // Reset with the mutex released, because a fire() in progress needs it to end.
    timerQueue_.reset();
}

int MusicBrainzSpacer::waitingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size());
}

void MusicBrainzSpacer::schedule(Task start, Task dropped) {
    std::optional<Waiting> pushedOut;
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        if (waiting_.empty() && (!last_ || now >= *last_ + interval_)) {
            last_ = now;
        } else {
            waiting_.push_back({std::move(start), std::move(dropped)});
            // With a bound of 60, the 61st waiting request pushes out the front one, the oldest.
            if (static_cast<int>(waiting_.size()) > maxWaiting_) {
                pushedOut = std::move(waiting_.front());
                waiting_.pop_front();
            }
            armTimer(now);
            start = nullptr;
        }
    }
    if (start) {
        start();
    }
    if (pushedOut && pushedOut->dropped) {
        pushedOut->dropped();
    }
}

void MusicBrainzSpacer::armTimer(Clock::time_point now) {
    if (timerArmed_ || waiting_.empty()) {
        return;
    }
    timerArmed_ = true;
    // With a slot granted at 10.0 s and an interval of 1 s, the next is due at 11.0 s; armed at
    // 10.4 s, the delay is 0.6 s.
    const Clock::time_point due = last_ ? *last_ + interval_ : now;
    const double delay = std::max(0.0, std::chrono::duration<double>(due - now).count());
    timerQueue_->asyncAfter(delay, [this] { fire(); });
}

void MusicBrainzSpacer::fire() {
    Task start;
    {
        std::lock_guard lock(mutex_);
        timerArmed_ = false;
        const Clock::time_point now = Clock::now();
        if (waiting_.empty()) {
            return;
        }
        if (last_ && now < *last_ + interval_) {
            armTimer(now); // woke a little early
            return;
        }
        start = std::move(waiting_.back().start);
        waiting_.pop_back();
        last_ = now;
        armTimer(now);
    }
    if (start) {
        start();
    }
}
