/*
 * Watches script jobs from a thread of its own and interrupts the engine when a job runs too long,
 * memory grows too far or the program halts. arm begins a job and disarm ends it, returning the
 * reason if it was stopped; in between, watch checks at each tick. mutex_ guards the state both
 * sides share, and engine_ is set only while a job is armed.
 */
#include "platform/js/ScriptWatchdog.h"

#include <QJSEngine>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How often an armed job is looked at: the overshoot of both limits.
constexpr auto tick = 10ms;
// With no job for this long the watchdog parks until the next one.
constexpr auto idleBeforeParking = 1s;

// Counts the whole process, in pages: 25,000 pages of 4,096 bytes give 102,400,000. Zero means the
// reading failed.
std::size_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return 0;
    }
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

ScriptWatchdog::ScriptWatchdog(std::chrono::milliseconds limit, std::size_t memoryLimit)
    : limit_(limit), memoryLimit_(memoryLimit), thread_([this] { watch(); }) {}

ScriptWatchdog::~ScriptWatchdog() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ScriptWatchdog::arm(QJSEngine& engine) {
    bool wake = false;
    {
        std::lock_guard guard(mutex_);
        engine_ = &engine;
        ++job_;
        deadline_ = Clock::now() + limit_;
        fired_ = halted_ ? Stop::halted : Stop::none;
        if (halted_) {
            engine.setInterrupted(true);
        }
        wake = parked_;
    }
    if (wake) {
        wake_.notify_one();
    }
}

ScriptWatchdog::Stop ScriptWatchdog::disarm() {
    std::lock_guard guard(mutex_);
    const Stop fired = fired_;
    // Done under the mutex together with forgetting the engine, so a late tick cannot interrupt it
    // after its job.
    if (fired != Stop::none && engine_) {
        engine_->setInterrupted(false);
    }
    engine_ = nullptr;
    fired_ = Stop::none;
    return fired;
}

void ScriptWatchdog::halt() {
    std::lock_guard guard(mutex_);
    halted_ = true;
    if (engine_ && fired_ == Stop::none) {
        interrupt(Stop::halted);
    }
}

// Call with mutex_ held and engine_ set.
void ScriptWatchdog::interrupt(Stop reason) {
    engine_->setInterrupted(true);
    fired_ = reason;
}

void ScriptWatchdog::watch() {
    std::unique_lock lock(mutex_);
    std::uint64_t activeJob = 0;   // the last job number seen, armed or not
    std::uint64_t measuredJob = 0; // the job the baseline belongs to
    std::size_t baseline = 0;
    Clock::time_point lastActivity = Clock::now();
    while (!stopping_) {
        if (job_ != activeJob) {
            activeJob = job_;
            lastActivity = Clock::now();
        }
        if (!engine_ && Clock::now() - lastActivity > idleBeforeParking) {
            parked_ = true;
            wake_.wait(lock, [&] { return stopping_ || engine_; });
            parked_ = false;
            continue;
        }
        wake_.wait_for(lock, tick, [&] { return stopping_; });
        if (!engine_ || fired_ != Stop::none) {
            continue;
        }
        const std::uint64_t job = job_;
        if (Clock::now() >= deadline_) {
            interrupt(Stop::timeLimit);
            continue;
        }
        // /proc is read without the mutex, so arming and disarming never wait for it.
        lock.unlock();
        const std::size_t resident = residentBytes();
        lock.lock();
        // The job may have ended or been replaced while the mutex was free, and the reading is
        // then discarded.
        if (job != job_ || !engine_ || fired_ != Stop::none) {
            continue;
        }
        // A job's first reading becomes its baseline: from 300 MB with a limit of 100 MB, it is
        // stopped above 400 MB. Comparing before subtracting keeps the unsigned difference from
        // wrapping when memory shrinks, and a baseline of zero turns the check off for that job.
        if (measuredJob != job) {
            measuredJob = job;
            baseline = resident;
        } else if (baseline && resident > baseline && resident - baseline > memoryLimit_) {
            interrupt(Stop::memoryLimit);
        }
    }
}
