#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Waiting in tests for what arrives through the event loop or from another process.
namespace Polling {

// Runs the event loop until `done` holds or `ms` have passed; false on time-out. `pauseMs` sleeps
// between passes when the wait is for another process rather than for this one's events.
inline bool until(const std::function<bool()>& done, int ms = 5000, int pauseMs = 0) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms);
}

} // namespace Polling
