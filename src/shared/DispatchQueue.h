#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QThread;
class QThreadPool;

// Serial and concurrent work queues with the semantics of the rest of the program expects:
// FIFO per serial queue, a main queue on the GUI thread, sync that refuses to deadlock on itself.
class DispatchQueue {
public:
    using Task = std::function<void()>;
    enum class Kind { Serial, Concurrent };

    // A serial queue runs on its own thread with an event loop, so timers and Qt objects work there.
    // The thread starts with the first task (or the first ask for the context): a start-up makes
    // many queues that have nothing to do yet.
    explicit DispatchQueue(const QString& label, Kind kind = Kind::Serial);
    // Runs every task already queued, cancels pending delayed tasks, then stops the thread.
    ~DispatchQueue();

    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static DispatchQueue& main();
    static DispatchQueue& global();

    void async(Task task);
    void asyncAfter(double seconds, Task task);
    // Blocks until the task ran. Calling it from the queue's own thread is a programming error.
    void sync(const Task& task);
    // Blocks until every task handed over so far has run (a concurrent queue: and those started
    // meanwhile); delayed tasks not yet due are not waited for. For an end: a task that outlives
    // what it reads (a closed library, the exit's static objects) reads freed memory.
    void waitForTasks();
    // As waitForTasks, for at most `milliseconds`; false when some task still runs then.
    bool waitForTasksFor(int milliseconds);

    template <class F> auto syncResult(F&& f) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            sync(std::forward<F>(f));
        } else {
            std::optional<R> result;
            sync([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

    bool isCurrent() const;
    // Serial queues: the tasks handed to async or sync that have not finished yet, the running one
    // included. Any thread; a snapshot.
    int unfinishedTasks() const { return unfinished_.load(std::memory_order_acquire); }
    const QString& label() const { return label_; }
    Kind kind() const { return kind_; }
    // An object living on the queue's thread (serial queues and main only), for timers and signals.
    QObject* context() const;

private:
    struct MainTag {};
    DispatchQueue(MainTag);
    void startThread() const;

    QString label_;
    Kind kind_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QThreadPool> pool_;
    mutable std::once_flag threadStart_;
    mutable std::atomic<bool> threadStarted_ = false;
    std::atomic<int> unfinished_{0};
};
