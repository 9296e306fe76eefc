/*
 * Delays a task until the event loop is about to wait with a window exposed, or until a time limit
 * passes. Each call to after() makes one Pending object that listens for both events; whichever
 * arrives first runs the task and retires the object.
 */
#include "shared/FirstIdle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

bool windowUp() {
    // Without a GUI application there is no window to wait for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return true;
    }
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ||
           std::any_of(windows.begin(), windows.end(), [](QWindow* window) { return window->isExposed(); });
}

// Holds the task until it runs once, from whichever comes first; then goes.
class Pending : public QObject {
public:
    Pending(FirstIdle::Task task, int limitMs)
        : QObject(QCoreApplication::instance()), task_(std::move(task)) {
        idle_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                        &Pending::loopWaits);
        QTimer::singleShot(limitMs, this, &Pending::run);
    }

private:
    void loopWaits() {
        if (windowUp()) {
            // Posted: the loop wakes again at once, after whatever put the window on screen.
            QMetaObject::invokeMethod(this, &Pending::run, Qt::QueuedConnection);
        }
    }

    void run() {
        // Several waits may each post a call before the first is delivered; the later ones find
        // the task gone.
        if (!task_) {
            return;
        }
        disconnect(idle_);
        // Emptied before the task runs, so an event loop started inside it cannot run it twice.
        const FirstIdle::Task task = std::exchange(task_, {});
        deleteLater();
        task();
    }

    FirstIdle::Task task_;
    QMetaObject::Connection idle_;
};

} // namespace

void FirstIdle::after(Task task, int limitMs) {
    if (!QAbstractEventDispatcher::instance() || !QCoreApplication::instance()) {
        // Runs inside this call, before after() returns.
        task();
        return;
    }
    new Pending(std::move(task), limitMs);
}
