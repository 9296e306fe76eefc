#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// Folds the library's write-ahead log into the file on a connection and thread of its own. A bulk
// import leaves a log of tens of megabytes: folded on the database queue it would hold every statement
// behind it (or the next commit, which folds a long log itself) for as long as the copy and its sync
// take. The fold waits for no reader and no writer and copies what it can; the queue's own folds take
// any rest later. Any thread.
class BackgroundLogFold {
public:
    explicit BackgroundLogFold(QString path);
    ~BackgroundLogFold();
    BackgroundLogFold(const BackgroundLogFold&) = delete;
    BackgroundLogFold& operator=(const BackgroundLogFold&) = delete;

    // Starts a fold, unless one is under way or the folds are held.
    void start();
    // Waits for a fold under way; none starts until release(). While the file is replaced, set aside
    // or closed.
    void hold();
    void release();

private:
    void fold();

    const QString path_;
    std::mutex lock_; // guards everything below; the fold's thread never takes it
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool held_ = false;
};
