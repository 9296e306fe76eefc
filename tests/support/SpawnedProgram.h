#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Runs a short-lived program and collects its output. QProcess starts children with vfork
// semantics: until exec the child runs on its parent thread's memory, and under ThreadSanitizer
// that leaves the parent thread's record of its locks broken (its later locks go unseen, so correct
// code is reported as racing). posix_spawn's child runs no checked code, so thread-checked builds
// start the test programs this way.
struct SpawnedProgram {
    int exitCode = -1; // -1: could not start, crashed or timed out
    QString failure;   // why, when it did not run to its end
    QByteArray output; // standard output, and standard error when merged
};

SpawnedProgram spawnProgram(const QString& program, const QStringList& arguments, bool mergeErrors,
                            int timeoutMs);

// A long-running program started the same way, with `environment` ("NAME=value" entries) and its
// standard output discarded, or written to `outputFile` when one is named; stop() (or the destructor)
// kills and reaps it.
class BackgroundProgram {
public:
    BackgroundProgram() = default;
    ~BackgroundProgram() { stop(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               const QString& outputFile = {});
    bool isRunning();
    void stop();
    // SIGTERM, so that it can end its own children, then SIGKILL after `graceMs`. True when it
    // ended within the grace.
    bool terminate(int graceMs);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};
