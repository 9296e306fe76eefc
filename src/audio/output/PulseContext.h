#pragma once

#include "shared/Result.h"

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

// A connection to the sound server with its own threaded main loop: the one place that sets up
// libpulse. Waits never block forever: a server that stops answering gives an error.
class PulseContext {
public:
    // `server` empty: the user's default server.
    static Result<std::unique_ptr<PulseContext>> connect(const QString& server, const QString& clientName,
                                                         double timeoutSeconds = 3.0);
    ~PulseContext();

    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }

    // Holds the main loop's lock; every libpulse call outside its callbacks needs it.
    class Lock {
    public:
        explicit Lock(const PulseContext& pulse);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* mainloop_;
    };

    // With the lock held: waits for `operation` to finish (and unrefs it). False on time-out or
    // when the connection broke meanwhile.
    bool await(pa_operation* operation, double timeoutSeconds = 3.0) const;
    // With the lock held: runs `work` on the main loop's thread before anything else it has to do
    // (a request for data included), and waits for it. False, and `work` never runs, on time-out.
    bool runOnLoop(const std::function<void()>& work, double timeoutSeconds = 3.0) const;
    // The main loop's thread (the output thread of its streams), for raising its priority; 0 when it
    // did not answer. Without the lock held.
    pid_t threadId() const;
    // True once the server went away or refused us.
    bool hasFailed() const { return failed_.load(); }
    QString lastError() const;

private:
    PulseContext() = default;
    static void onStateChanged(pa_context* context, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> failed_{false};
};
