/*
 * Reads a memory high-water mark, which never falls during the process, and turns a local event
 * loop until a single-shot timer quits it.
 */
#include "support/GuiBenchSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

double GuiBenchSupport::peakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void GuiBenchSupport::spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
