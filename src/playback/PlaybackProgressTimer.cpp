/*
 * Keeps the QTimer in a shared State that each queued block holds, so a block still waiting on the
 * main queue outlives the timer object. The QTimer is created and destroyed only in those blocks,
 * on the thread it belongs to.
 */
#include "playback/PlaybackProgressTimer.h"

#include "shared/DispatchQueue.h"

#include <QTimer>

#include <atomic>

struct PlaybackProgressTimer::State {
    std::function<void()> tick;
    int intervalMs = 500;
    std::atomic<bool> alive{true};
    std::unique_ptr<QTimer> timer; // main thread only
};

PlaybackProgressTimer::PlaybackProgressTimer(std::function<void()> tick, double intervalSeconds)
    : state_(std::make_shared<State>()) {
    state_->tick = std::move(tick);
    state_->intervalMs = static_cast<int>(intervalSeconds * 1000);
}

PlaybackProgressTimer::~PlaybackProgressTimer() {
    state_->alive = false;
    DispatchQueue::main().async([state = state_] { state->timer.reset(); });
}

void PlaybackProgressTimer::start() {
    DispatchQueue::main().async([state = state_] {
        state->timer.reset();
        // A start queued before destruction but run after it creates no timer.
        if (!state->alive) {
            return;
        }
        state->timer = std::make_unique<QTimer>();
        state->timer->setInterval(state->intervalMs);
        // Weak, because State owns the timer and the timer owns this callback: a strong pointer
        // would keep both alive for good.
        QObject::connect(state->timer.get(), &QTimer::timeout, [weak = std::weak_ptr<State>(state)] {
            if (auto strong = weak.lock(); strong && strong->alive) {
                strong->tick();
            }
        });
        state->timer->start();
    });
}

void PlaybackProgressTimer::stop() {
    DispatchQueue::main().async([state = state_] { state->timer.reset(); });
}

bool PlaybackProgressTimer::isRunning() const {
    return state_->timer && state_->timer->isActive();
}
