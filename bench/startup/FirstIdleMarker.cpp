// Linked into both start-up probes. The first time the main event loop is about to wait with a
// window on screen, the probe writes "idle <objects mapped> <processor ms>" to standard output and
// quits, so the bench can time start to first idle from outside the process, the dynamic loader
// included. The processor time, of all threads, varies less with the machine's load than the wall time.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include <link.h>
#include <unistd.h>

namespace {

int mappedObjects() {
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* counter) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                ++*static_cast<int*>(counter);
            return 0;
        },
        &count);
    return count;
}

bool windowOnScreen() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isExposed())
            return true;
    }
    return false;
}

void reportFirstIdle() {
    static bool reported = false;
    // Level 1 is the application's own loop: a dialog's or a wait's local loop does not count.
    if (reported || QThread::currentThread()->loopLevel() != 1 || !windowOnScreen())
        return;
    reported = true;
    char line[64];
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    const double milliseconds = double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
    const int length = std::snprintf(line, sizeof(line), "idle %d %.2f\n", mappedObjects(), milliseconds);
    if (::write(STDOUT_FILENO, line, std::size_t(length)) != length)
        std::perror("first-idle marker");
    QCoreApplication::exit(0);
}

void watchForFirstIdle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        std::fputs("first-idle marker: no event dispatcher when the application starts\n", stderr);
        return;
    }
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, reportFirstIdle);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstIdle)
