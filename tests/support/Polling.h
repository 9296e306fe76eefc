#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

// Waiting in tests for what arrives through the event loop or from another process.
namespace Polling {

// Handles this thread's events, waiting up to `ms` for the first one. A wait rather than a spin:
// a loop of processEvents alone returns at once when nothing is pending and takes a whole core from
// the work being waited for. A thread without an event loop just sleeps.
inline void awaitEvents(int ms) {
    if (QCoreApplication::instance() == nullptr || QThread::currentThread()->eventDispatcher() == nullptr) {
        QThread::msleep(static_cast<unsigned long>(std::max(ms, 0)));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(ms, 0));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// How often a wait looks again at state that changes without an event (another thread's or process's).
inline constexpr int kLookEveryMs = 2;

// Runs the event loop until `done` holds or `ms` have passed; false on time-out. `pauseMs` sleeps
// between passes when the wait is for another process rather than for this one's events.
inline bool until(const std::function<bool()>& done, int ms = 5000, int pauseMs = 0) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        awaitEvents(static_cast<int>(std::min<qint64>(kLookEveryMs, ms - timer.elapsed() + 1)));
        if (pauseMs > 0) {
            QThread::msleep(pauseMs);
        }
    }
    return true;
}

// Runs the event loop for `ms`, always at least one pass.
inline void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        awaitEvents(static_cast<int>(std::max<qint64>(ms - timer.elapsed(), 0)));
    } while (timer.elapsed() < ms);
}

} // namespace Polling
