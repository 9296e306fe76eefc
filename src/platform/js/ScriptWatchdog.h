#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a piece of JavaScript that runs longer than the limit, so one runaway script cannot stall
// every other one on the scripting thread. One job at a time: arm before handing control to
// JavaScript, disarm when it returns. The engine is interrupted from the watchdog's own thread
// (QJSEngine::setInterrupted is safe from any thread); disarm lifts the interruption again.
class ScriptWatchdog {
public:
    explicit ScriptWatchdog(std::chrono::milliseconds limit);
    ~ScriptWatchdog();

    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    std::chrono::milliseconds limit() const { return limit_; }

    // The scripting thread, with no job armed.
    void arm(QJSEngine& engine);
    // True when the job was interrupted; the engine can run code again afterwards.
    bool disarm();
    // Interrupts the job running now and every later one at once (the program quits).
    void halt();

private:
    using Clock = std::chrono::steady_clock;

    void watch();

    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    QJSEngine* engine_ = nullptr; // the armed job's engine; guarded by mutex_
    std::uint64_t job_ = 0;
    Clock::time_point deadline_;
    bool fired_ = false;
    bool stopping_ = false;
    bool halted_ = false;
    std::thread thread_;
};
