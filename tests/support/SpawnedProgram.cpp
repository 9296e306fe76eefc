/*
 * Starts child processes with posix_spawnp and follows them to their end. spawnProgram() blocks:
 * it reads the child's output through a pipe until end of file or the deadline, reaps the child
 * and turns its wait status into an exit code or a failure text. BackgroundProgram keeps just a
 * pid between calls: a positive one stands for a child not yet reaped, and it goes back to -1 on
 * reaping, so that no later signal can reach a reused pid.
 */
#include "support/SpawnedProgram.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Reads what the child writes until it closes its end or the time is up; false on time-out.
bool drain(int fd, QByteArray& output, const QElapsedTimer& timer, int timeoutMs) {
    char buffer[4096];
    for (;;) {
        // The remaining time is worked out anew each round, so interruptions and slowly trickling
        // output cannot stretch the deadline: 1200 ms into a limit of 5000, poll waits at most
        // 3800.
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return false;
        }
        if (ready < 0) {
            return true; // the pipe is unusable: take what came
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is end of file, which comes only when every copy of the write end is closed,
        // including those held by the child's own children.
        if (n <= 0) {
            return true;
        }
        output.append(buffer, n);
    }
}

// Owns the encoded strings together with the null-terminated pointer array that exec expects; it
// serves for arguments and for environments.
struct ArgumentList {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;

    explicit ArgumentList(const QStringList& items) {
        for (const QString& item : items) {
            storage.push_back(item.toLocal8Bit());
        }
        // The pointers come from the stored elements in a second pass, when storage no longer
        // changes; changing it later could leave them dangling.
        for (QByteArray& item : storage) {
            pointers.push_back(item.data());
        }
        pointers.push_back(nullptr);
    }
    char** data() { return pointers.data(); }
};

} // namespace

SpawnedProgram spawnProgram(const QString& program, const QStringList& arguments, bool mergeErrors,
                            int timeoutMs) {
    SpawnedProgram result;
    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copies made by
    // dup2 below do not inherit the flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.failure = program + ": no pipe";
        return result;
    }
    ArgumentList argv(QStringList{program} + arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (mergeErrors) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv.data()[0], &actions, nullptr, argv.data(), environ);
    // The spawn is done with the actions. The parent's write end is closed next, because drain()
    // would never see end of file while it stayed open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        result.failure = program + ": could not start";
        return result;
    }

    QElapsedTimer timer;
    timer.start();
    const bool finished = drain(pipeFds[0], result.output, timer, timeoutMs);
    ::close(pipeFds[0]);
    if (!finished) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // The child is reaped after a time-out too, or it would remain as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The time-out is tested first, since the status of a child killed for it would otherwise read
    // as a crash.
    if (!finished) {
        result.failure = program + ": timed out";
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.failure = program + ": crashed";
    }
    return result;
}

bool BackgroundProgram::start(const QString& program, const QStringList& arguments,
                              const QStringList& environment, const QString& outputFile) {
    stop();
    ArgumentList argv(QStringList{program} + arguments);
    // The child gets exactly these entries; nothing is inherited from environ, unlike in
    // spawnProgram().
    ArgumentList envp(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray output = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int spawned = ::posix_spawnp(&pid_, argv.data()[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn, and the other methods must not signal or
        // wait for it.
        pid_ = -1;
    }
    return pid_ > 0;
}

bool BackgroundProgram::isRunning() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs, which leaves pid_ as it is.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1; // it ended by itself and is reaped now
    }
    return pid_ > 0;
}

void BackgroundProgram::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool BackgroundProgram::terminate(int graceMs) {
    if (pid_ <= 0) {
        return true;
    }
    ::kill(pid_, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (isRunning() && timer.elapsed() < graceMs) {
        ::usleep(20000);
    }
    // A child that ended in time has been reaped by isRunning(), so stop() then returns at once;
    // otherwise it kills the child.
    const bool ended = !isRunning();
    stop();
    return ended;
}
