#pragma once

#include "shared/NotificationCenter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include "shared/DispatchQueue.h"

// Observes a notification for a page: the handler runs on the main thread (at once when posted there,
// else queued to it) and only while the page exists. Notifications may be posted from any thread.
inline void observeOnMainThread(QObject* page, const QString& name,
                                std::function<void(const Notification&)> handler) {
    NotificationCenter::defaultCenter().addObserver(
        page, name, [page = QPointer<QObject>(page), handler = std::move(handler)](const Notification& n) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                if (page) {
                    handler(n);
                }
                return;
            }
            DispatchQueue::main().async([page, handler, n] {
                if (page) {
                    handler(n);
                }
            });
        });
}
