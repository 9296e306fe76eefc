#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a piece of JavaScript that runs longer than the limit, or that grows the program by more
// than the memory limit, so one runaway script cannot stall or starve every other one on the scripting
// thread. One job at a time: arm before handing control to JavaScript, disarm when it returns. The
// engine is interrupted from the watchdog's own thread (QJSEngine::setInterrupted is safe from any
// thread); disarm lifts the interruption again.
//
// QJSEngine (Qt 6.4) has no public heap bound or memory counter, so the memory a job adds is the growth
// of the process's resident memory since the watchdog first saw the job: the scripting thread runs one
// job at a time, and nothing else in the program grows by hundreds of megabytes within seconds.
//
// Arming only writes a few fields: the watchdog thread looks at the armed job on its own tick, so the
// many short calls of an event delivery never wake it.
class ScriptWatchdog {
public:
    // Why a job was stopped.
    enum class Stop { none, timeLimit, memoryLimit, halted };

    // Without a memory limit only the time is bounded.
    explicit ScriptWatchdog(std::chrono::milliseconds limit,
                            std::size_t memoryLimit = std::numeric_limits<std::size_t>::max());
    ~ScriptWatchdog();

    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    std::chrono::milliseconds limit() const { return limit_; }
    std::size_t memoryLimit() const { return memoryLimit_; }

    // The scripting thread, with no job armed.
    void arm(QJSEngine& engine);
    // Why the job was interrupted, if it was; the engine can run code again afterwards.
    Stop disarm();
    // Interrupts the job running now and every later one at once (the program quits).
    void halt();

private:
    using Clock = std::chrono::steady_clock;

    void watch();
    // With mutex_ held and a job armed.
    void interrupt(Stop reason);

    const std::chrono::milliseconds limit_;
    const std::size_t memoryLimit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    QJSEngine* engine_ = nullptr; // the armed job's engine; guarded by mutex_
    std::uint64_t job_ = 0;
    Clock::time_point deadline_;
    Stop fired_ = Stop::none;
    bool parked_ = false; // the watchdog waits for a job without a tick
    bool stopping_ = false;
    bool halted_ = false;
    std::thread thread_;
};
