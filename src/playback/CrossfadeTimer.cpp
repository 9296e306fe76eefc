/*
 * Runs a counted series of timer steps on the main thread. Starting, cancelling and destroying
 * only post blocks to the main queue, and those blocks share the state, so it can outlive the
 * timer object.
 */
#include "playback/CrossfadeTimer.h"

#include "shared/DispatchQueue.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

struct CrossfadeTimer::State {
    std::atomic<bool> alive{true};
    // Main thread only.
    std::unique_ptr<QTimer> timer;
    int currentStep = 0;
};

CrossfadeTimer::CrossfadeTimer() : state_(std::make_shared<State>()) {}

CrossfadeTimer::~CrossfadeTimer() {
    state_->alive = false;
    // The block's own reference keeps the state alive, so the QTimer is deleted on the main thread
    // after this object is gone.
    DispatchQueue::main().async([state = state_] { state->timer.reset(); });
}

void CrossfadeTimer::start(double intervalSeconds, int steps, Step step) {
    // 0.06 s gives 60 ms; 0.0002 s rounds to 0 and is raised to 1, since a zero interval would
    // fire on every pass of the event loop.
    const int intervalMs = std::max(1, static_cast<int>(std::lround(intervalSeconds * 1000)));
    DispatchQueue::main().async([state = state_, intervalMs, steps, step = std::move(step)] {
        state->timer.reset();
        state->currentStep = 0;
        if (!state->alive || steps <= 0) {
            return;
        }
        state->timer = std::make_unique<QTimer>();
        state->timer->setTimerType(Qt::PreciseTimer); // 60 ms steps: coarse timers would be uneven
        state->timer->setInterval(intervalMs);
        QTimer* timer = state->timer.get();
        // The state owns the timer and the timer owns this lambda; a strong reference here would
        // keep both alive forever.
        QObject::connect(timer, &QTimer::timeout, [weak = std::weak_ptr<State>(state), timer, steps, step] {
            const std::shared_ptr<State> strong = weak.lock();
            if (!strong || !strong->alive || strong->timer.get() != timer) {
                return;
            }
            const int current = ++strong->currentStep;
            if (current >= steps) {
                strong->timer->stop();
            }
            step(current);
            if (current >= steps && strong->timer.get() == timer) {
                strong->timer.release()->deleteLater(); // not deleted inside its own signal
            }
        });
        state->timer->start();
    });
}

void CrossfadeTimer::cancel() {
    DispatchQueue::main().async([state = state_] { state->timer.reset(); });
}

bool CrossfadeTimer::isRunning() const {
    return state_->timer && state_->timer->isActive();
}
