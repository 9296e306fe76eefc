#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// SQLite's quick integrity check of the library file, run once, on a read-only connection of its own:
// at 100,000 tracks it takes longer than a start may wait, so it runs while the program is already in
// use. Whoever needs the verdict first runs it (or waits for the run under way); the library's writes
// wait for it, so a damaged file is never written over.
class LibraryIntegrityCheck {
public:
    // `onDamage` is called once, on the thread that ran the check, when the verdict is not "ok".
    LibraryIntegrityCheck(QString filePath, std::function<void(const QString& verdict)> onDamage);
    ~LibraryIntegrityCheck();
    LibraryIntegrityCheck(const LibraryIntegrityCheck&) = delete;
    LibraryIntegrityCheck& operator=(const LibraryIntegrityCheck&) = delete;

    // For a file made just now, which holds nothing to damage.
    void passWithoutRunning();
    // Runs the check on a thread of its own, unless it has run or is running.
    void startInBackground();
    // "ok", or what the check found; runs it here when nobody has started it. Any thread.
    QString verdict();
    // As verdict(), and returns only once `onDamage` has returned too.
    QString settledVerdict();
    // How long the check took, in milliseconds; 0 until it has run.
    double milliseconds() const;

private:
    enum class State { notStarted, running, known, settled };
    // Claims the run for the caller when nobody has started it.
    bool claim();
    void run();
    QString waitFor(State state);

    const QString filePath_;
    const std::function<void(const QString&)> onDamage_;
    mutable std::mutex lock_; // guards everything below
    std::condition_variable changed_;
    State state_ = State::notStarted;
    QString verdict_;
    double milliseconds_ = 0;
    std::thread worker_;
};
