/*
 * Brings up a libpulse connection and lets other threads work with it under the main loop's lock.
 * connect() builds the loop and the context, starts the loop's thread, then waits until the
 * context is ready or has failed. await() and runOnLoop() use the same polling wait, entered with
 * the lock held and giving it up between checks so that the loop's thread can get on; threadId()
 * takes the lock itself. The state callback latches failed_, which also ends an await() early.
 */
#include "audio/output/PulseContext.h"
#include "audio/output/PulseLibrary.h"

#include "platform/RealtimeScheduling.h"

#include <chrono>
#include <thread>

namespace {
// libpulse has no timed wait; the waits below poll with the lock released, often enough that a
// control call waiting for the server (a rewrite) is not slowed down.
constexpr auto kPollInterval = std::chrono::microseconds(250);

// Enter with the lock held exactly once: it is recursive, so a second hold would keep the loop's
// thread out during the sleep. `done` is tested under the lock and before the deadline, so even a
// zero time-out checks once, and the lock is held again on either return.
template <class Predicate> bool pollUnlocked(pa_threaded_mainloop* loop, double seconds, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        PulseLibrary::api().pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(kPollInterval);
        PulseLibrary::api().pa_threaded_mainloop_lock(loop);
    }
    return true;
}
} // namespace

Result<std::unique_ptr<PulseContext>> PulseContext::connect(const QString& server, const QString& clientName,
                                                            double timeoutSeconds) {
    if (const Result<PulseLibrary>& library = PulseLibrary::load(); !library) {
        return library.error();
    }
    // Each early return below destroys this half-built object, so the destructor has to cope with
    // a null loop or context.
    std::unique_ptr<PulseContext> pulse(new PulseContext());
    pulse->mainloop_ = PulseLibrary::api().pa_threaded_mainloop_new();
    if (!pulse->mainloop_) {
        return Error{QStringLiteral("Could not create the sound server main loop")};
    }
    pulse->context_ = PulseLibrary::api().pa_context_new(
        PulseLibrary::api().pa_threaded_mainloop_get_api(pulse->mainloop_), clientName.toUtf8().constData());
    if (!pulse->context_) {
        return Error{QStringLiteral("Could not create a sound server context")};
    }
    PulseLibrary::api().pa_context_set_state_callback(pulse->context_, &PulseContext::onStateChanged,
                                                      pulse.get());
    // Named so that the bytes outlive the pointer handed to the connect call.
    const QByteArray address = server.toUtf8();
    if (PulseLibrary::api().pa_context_connect(pulse->context_,
                                               server.isEmpty() ? nullptr : address.constData(),
                                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return Error{QStringLiteral("Could not reach the sound server: %1").arg(pulse->lastError())};
    }
    if (PulseLibrary::api().pa_threaded_mainloop_start(pulse->mainloop_) < 0) {
        return Error{QStringLiteral("Could not start the sound server main loop")};
    }
    // Declared after `pulse`, so an error return unlocks before the destructor stops the loop,
    // which must not happen with the lock held.
    Lock lock(*pulse);
    const bool settled = pollUnlocked(pulse->mainloop_, timeoutSeconds, [&] {
        const pa_context_state_t state = PulseLibrary::api().pa_context_get_state(pulse->context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || PulseLibrary::api().pa_context_get_state(pulse->context_) != PA_CONTEXT_READY) {
        return Error{
            QStringLiteral("The sound server did not accept the connection: %1").arg(pulse->lastError())};
    }
    return pulse;
}

PulseContext::~PulseContext() {
    if (mainloop_) {
        // Stopping joins the loop's thread, so the calls below need no lock and no callback can
        // run beside them.
        PulseLibrary::api().pa_threaded_mainloop_stop(mainloop_);
    }
    if (context_) {
        // Disconnecting changes the context's state; without a callback that no longer reaches
        // this dying object.
        PulseLibrary::api().pa_context_set_state_callback(context_, nullptr, nullptr);
        PulseLibrary::api().pa_context_disconnect(context_);
        PulseLibrary::api().pa_context_unref(context_);
    }
    if (mainloop_) {
        PulseLibrary::api().pa_threaded_mainloop_free(mainloop_);
    }
}

void PulseContext::onStateChanged(pa_context* context, void* self) {
    if (!PA_CONTEXT_IS_GOOD(PulseLibrary::api().pa_context_get_state(context))) {
        static_cast<PulseContext*>(self)->failed_.store(true);
    }
}

QString PulseContext::lastError() const {
    return QString::fromUtf8(PulseLibrary::api().pa_strerror(
        context_ ? PulseLibrary::api().pa_context_errno(context_) : PA_ERR_UNKNOWN));
}

PulseContext::Lock::Lock(const PulseContext& pulse) : mainloop_(pulse.mainloop_) {
    PulseLibrary::api().pa_threaded_mainloop_lock(mainloop_);
}

PulseContext::Lock::~Lock() {
    PulseLibrary::api().pa_threaded_mainloop_unlock(mainloop_);
}

bool PulseContext::await(pa_operation* operation, double timeoutSeconds) const {
    if (!operation) {
        return false;
    }
    // A broken connection may leave the operation running, so failed_ ends the wait too instead of
    // letting it use up the time-out.
    const bool done = pollUnlocked(mainloop_, timeoutSeconds, [&] {
        return PulseLibrary::api().pa_operation_get_state(operation) != PA_OPERATION_RUNNING ||
               failed_.load();
    });
    const bool completed = done && PulseLibrary::api().pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!completed) {
        PulseLibrary::api().pa_operation_cancel(operation);
    }
    PulseLibrary::api().pa_operation_unref(operation);
    return completed;
}

namespace {
struct LoopWork {
    const std::function<void()>& work;
    bool done = false;
};
} // namespace

bool PulseContext::runOnLoop(const std::function<void()>& work, double timeoutSeconds) const {
    pa_mainloop_api* api = PulseLibrary::api().pa_threaded_mainloop_get_api(mainloop_);
    // Lives on this stack frame, which works because the event has either run or been freed before
    // the function returns. `done` needs no atomic: the callback runs with the loop's lock held,
    // and the poll reads it under the same lock.
    LoopWork job{work};
    // The loop dispatches its deferred events before any input, so nothing renders in between.
    pa_defer_event* event = api->defer_new(
        api,
        [](pa_mainloop_api* loop, pa_defer_event* self, void* data) {
            loop->defer_free(self);
            auto* job = static_cast<LoopWork*>(data);
            job->work();
            job->done = true;
        },
        &job);
    if (!event) {
        return false;
    }
    if (pollUnlocked(mainloop_, timeoutSeconds, [&] { return job.done; })) {
        return true;
    }
    // The lock has been held since the last check found `done` false, so the event has not run and
    // is freed here, not by its callback.
    api->defer_free(event);
    return false;
}

pid_t PulseContext::threadId() const {
    // Atomic because this callback runs without the loop's lock, unlike the one in runOnLoop().
    std::atomic<pid_t> id{0};
    {
        Lock lock(*this);
        PulseLibrary::api().pa_threaded_mainloop_once_unlocked(
            mainloop_,
            [](pa_threaded_mainloop*, void* target) {
                static_cast<std::atomic<pid_t>*>(target)->store(RealtimeScheduling::currentThreadId());
            },
            &id);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (id.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    return id.load();
}
