#include "shared/FirstIdle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

void FirstIdle::after(Task task) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !QCoreApplication::instance()) {
        task();
        return;
    }
    // The loop is about to wait: the posted task wakes it again at once, after whatever drew the window.
    QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(),
        [task = std::move(task)] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), task, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
}
