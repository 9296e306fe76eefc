#include "platform/js/ScriptWatchdog.h"

#include <QJSEngine>

ScriptWatchdog::ScriptWatchdog(std::chrono::milliseconds limit)
    : limit_(limit), thread_([this] { watch(); }) {}

ScriptWatchdog::~ScriptWatchdog() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ScriptWatchdog::arm(QJSEngine& engine) {
    {
        std::lock_guard guard(mutex_);
        engine_ = &engine;
        ++job_;
        deadline_ = Clock::now() + limit_;
        fired_ = halted_;
        if (halted_) {
            engine.setInterrupted(true);
        }
    }
    wake_.notify_one();
}

bool ScriptWatchdog::disarm() {
    std::lock_guard guard(mutex_);
    const bool fired = fired_;
    if (fired && engine_) {
        engine_->setInterrupted(false);
    }
    engine_ = nullptr;
    fired_ = false;
    return fired;
}

void ScriptWatchdog::halt() {
    std::lock_guard guard(mutex_);
    halted_ = true;
    if (engine_ && !fired_) {
        engine_->setInterrupted(true);
        fired_ = true;
    }
}

void ScriptWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!engine_ || fired_) {
            wake_.wait(lock);
            continue;
        }
        const std::uint64_t job = job_;
        const Clock::time_point deadline = deadline_;
        if (wake_.wait_until(lock, deadline, [&] { return stopping_ || job_ != job || !engine_; })) {
            continue;
        }
        // Still the same job past its deadline; the mutex keeps disarm (and so the engine's end) out.
        engine_->setInterrupted(true);
        fired_ = true;
    }
}
