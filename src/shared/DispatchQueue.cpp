#include "shared/DispatchQueue.h"

#include "shared/ThreadCheck.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QRunnable>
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

// The tasks of a serial queue travel as events of our own making, so the hand-over can be marked
// after the task is stored and before Qt sees it.
class TaskEvent : public QEvent {
public:
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit TaskEvent(DispatchQueue::Task task) : QEvent(kind()), task_(std::move(task)) {}
    void run() const { runGuarded(task_); }

private:
    DispatchQueue::Task task_;
};

// The queue's object on its thread; posted events reach it in the order they were posted.
class TaskReceiver : public QObject {
protected:
    bool event(QEvent* event) override {
        ThreadCheck::acquire(event); // before the event's first read
        if (event->type() != TaskEvent::kind()) {
            return QObject::event(event);
        }
        static_cast<TaskEvent*>(event)->run();
        return true;
    }
};

void post(QObject* receiver, DispatchQueue::Task task) {
    auto* event = new TaskEvent(std::move(task));
    ThreadCheck::release(event);
    QCoreApplication::postEvent(receiver, event);
}

class TaskRunnable : public QRunnable {
public:
    explicit TaskRunnable(DispatchQueue::Task task) : task_(std::move(task)) {}
    void run() override {
        ThreadCheck::acquire(this);
        runGuarded(task_);
    }

private:
    DispatchQueue::Task task_;
};

void start(QThreadPool& pool, DispatchQueue::Task task) {
    auto* runnable = new TaskRunnable(std::move(task)); // the pool deletes it after its run
    ThreadCheck::release(runnable);
    pool.start(runnable);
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
    context_ = std::make_unique<TaskReceiver>();
    context_->moveToThread(thread_.get());
}

// Tasks posted before the start wait in the thread's event queue and run, in order, once it runs.
void DispatchQueue::startThread() const {
    if (thread_ && !threadStarted_.load(std::memory_order_acquire)) {
        std::call_once(threadStart_, [this] {
            thread_->start();
            threadStarted_.store(true, std::memory_order_release);
        });
    }
}

DispatchQueue::DispatchQueue(MainTag) : label_(QStringLiteral("com.apple.main-thread")), kind_(Kind::Serial) {
    context_ = std::make_unique<TaskReceiver>();
    if (QCoreApplication::instance()) {
        context_->moveToThread(QCoreApplication::instance()->thread());
    }
}

DispatchQueue::~DispatchQueue() {
    if (pool_) {
        pool_->waitForDone();
        return;
    }
    if (thread_ && !threadStarted_.load(std::memory_order_acquire)) {
        context_.reset(); // never given a task: no thread ran
        return;
    }
    if (thread_) {
        // Queued after every pending task, so those still run; timers die with the context.
        QObject* ctx = context_.release();
        post(ctx, [this, ctx] {
            delete ctx;
            QThread::currentThread()->quit();
            ThreadCheck::release(this);
        });
        thread_->wait();
        ThreadCheck::acquire(this); // QThread::wait joins out of the checker's sight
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
        start(*pool_, std::move(task));
        return;
    }
    startThread();
    unfinished_.fetch_add(1, std::memory_order_acq_rel);
    post(context_.get(), [this, task = std::move(task)] {
        runGuarded(task);
        unfinished_.fetch_sub(1, std::memory_order_acq_rel);
    });
}

void DispatchQueue::asyncAfter(double seconds, Task task) {
    const int ms = seconds > 0 ? static_cast<int>(seconds * 1000.0 + 0.5) : 0;
    if (pool_) {
        timerQueue().asyncAfter(seconds, [this, task = std::move(task)]() mutable { async(std::move(task)); });
        return;
    }
    startThread();
    QObject* ctx = context_.get();
    post(ctx, [ctx, ms, task = std::move(task)]() mutable {
        // A coarse timer may fire up to 5 % early; a delay here is a minimum (a play counts only
        // after its full five seconds).
        QTimer::singleShot(ms, Qt::PreciseTimer, ctx, [task = std::move(task)] { runGuarded(task); });
    });
}

void DispatchQueue::sync(const Task& task) {
    if (isCurrent()) {
        qFatal("DispatchQueue::sync onto the current queue %s would deadlock", qPrintable(label_));
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Task runAndSignal = [&] {
        runGuarded(task);
        // Counted out before the caller is released, so it never sees its own task as unfinished.
        if (!pool_) {
            unfinished_.fetch_sub(1, std::memory_order_acq_rel);
        }
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    };
    if (pool_) {
        start(*pool_, std::move(runAndSignal));
    } else {
        startThread();
        unfinished_.fetch_add(1, std::memory_order_acq_rel);
        post(context_.get(), std::move(runAndSignal));
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

void DispatchQueue::waitForTasks() {
    if (pool_) {
        pool_->waitForDone(); // also waits for the tasks started meanwhile
        return;
    }
    sync([] {}); // in order: every task handed over before it has run
}

bool DispatchQueue::waitForTasksFor(int milliseconds) {
    if (pool_) {
        return pool_->waitForDone(milliseconds);
    }
    QElapsedTimer waited;
    waited.start();
    while (unfinishedTasks() > 0) {
        if (waited.elapsed() >= milliseconds) {
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

bool DispatchQueue::isCurrent() const {
    if (pool_) {
        return false;
    }
    return context_ && context_->thread() == QThread::currentThread();
}

QObject* DispatchQueue::context() const {
    startThread();
    return context_.get();
}
