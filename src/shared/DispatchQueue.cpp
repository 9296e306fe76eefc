#include "shared/DispatchQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

// Delayed tasks for the global and concurrent queues are timed here, then handed to their pool.
DispatchQueue& timerQueue() {
    // Process-lifetime, like main and global: it must not be torn down after the application object.
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.velmora.timers"));
    return *queue;
}

void runGuarded(const DispatchQueue::Task& task) {
    if (task) {
        task();
    }
}

} // namespace

DispatchQueue::DispatchQueue(const QString& label, Kind kind) : label_(label), kind_(kind) {
    if (kind == Kind::Concurrent) {
        pool_ = std::make_unique<QThreadPool>();
        pool_->setObjectName(label);
        return;
    }
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(label);
    context_ = std::make_unique<QObject>();
    context_->moveToThread(thread_.get());
    thread_->start();
}

DispatchQueue::DispatchQueue(MainTag) : label_(QStringLiteral("com.apple.main-thread")), kind_(Kind::Serial) {
    context_ = std::make_unique<QObject>();
    if (QCoreApplication::instance()) {
        context_->moveToThread(QCoreApplication::instance()->thread());
    }
}

DispatchQueue::~DispatchQueue() {
    if (pool_) {
        pool_->waitForDone();
        return;
    }
    if (thread_) {
        // Queued after every pending task, so those still run; timers die with the context.
        QObject* ctx = context_.get();
        QMetaObject::invokeMethod(ctx, [ctx] {
            delete ctx;
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
        (void)context_.release();
        thread_->wait();
    }
}

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue* queue = new DispatchQueue(MainTag{});
    return *queue;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.velmora.global"), Kind::Concurrent);
    return *queue;
}

void DispatchQueue::async(Task task) {
    if (pool_) {
        pool_->start([task = std::move(task)] { runGuarded(task); });
        return;
    }
    QMetaObject::invokeMethod(context_.get(), [task = std::move(task)] { runGuarded(task); },
                              Qt::QueuedConnection);
}

void DispatchQueue::asyncAfter(double seconds, Task task) {
    const int ms = seconds > 0 ? static_cast<int>(seconds * 1000.0 + 0.5) : 0;
    if (pool_) {
        timerQueue().asyncAfter(seconds, [this, task = std::move(task)]() mutable { async(std::move(task)); });
        return;
    }
    QObject* ctx = context_.get();
    QMetaObject::invokeMethod(ctx, [ctx, ms, task = std::move(task)]() mutable {
        QTimer::singleShot(ms, ctx, [task = std::move(task)] { runGuarded(task); });
    }, Qt::QueuedConnection);
}

void DispatchQueue::sync(const Task& task) {
    if (isCurrent()) {
        qFatal("DispatchQueue::sync onto the current queue %s would deadlock", qPrintable(label_));
    }
    if (pool_) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        pool_->start([&] {
            runGuarded(task);
            std::lock_guard lock(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
        return;
    }
    QMetaObject::invokeMethod(context_.get(), [&task] { runGuarded(task); }, Qt::BlockingQueuedConnection);
}

bool DispatchQueue::isCurrent() const {
    if (pool_) {
        return false;
    }
    return context_ && context_->thread() == QThread::currentThread();
}

QObject* DispatchQueue::context() const { return context_.get(); }
