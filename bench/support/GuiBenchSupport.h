#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>

// Pieces the widget benchmarks share.
namespace GuiBenchSupport {

// One object made on first use and deleted while the application still exists: its queues'
// threads must stop before the application goes, not at exit.
template <class T>
T& untilQuit() {
    static T* object = nullptr;
    if (!object) {
        object = new T;
        qAddPostRoutine([] {
            delete object;
            object = nullptr;
        });
    }
    return *object;
}

// Notes the first paint of the widget it filters (when `ready` holds, if one is given).
class PaintWatch : public QObject {
public:
    std::function<bool()> ready;
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && (!ready || ready())) {
            painted = true;
        }
        return false;
    }
};

// The peak resident size of the process so far, in MiB.
double peakMemoryMiB();

// Runs the event loop for `ms`, sleeping while nothing is due, as the program's own loop does.
void spin(int ms);

} // namespace GuiBenchSupport
