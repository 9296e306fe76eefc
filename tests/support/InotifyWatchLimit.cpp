/*
 * Replaces inotify_add_watch for the whole test program and keeps its budget in one shared Limit,
 * which an InotifyWatchLimit object switches on and off. A call first shows its path to the
 * callback, then fails with ENOSPC or goes on to the C library's function.
 */
#include "support/InotifyWatchLimit.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include <dlfcn.h>
#include <sys/inotify.h>

namespace {

struct Limit {
    std::mutex lock; // guards everything below
    bool active = false;
    std::size_t left = 0;
    std::size_t refused = 0;
    std::function<void(const QString&)> beforeEach;
};

Limit& limit() {
    static Limit shared;
    return shared;
}

using AddWatch = int (*)(int, const char*, std::uint32_t);

AddWatch realAddWatch() {
    // RTLD_NEXT looks past the program's own definition; a plain lookup could find the replacement
    // and recurse.
    static const auto real = reinterpret_cast<AddWatch>(::dlsym(RTLD_NEXT, "inotify_add_watch"));
    return real;
}

} // namespace

// Defined in the test program, so it is the one the program's own code calls.
extern "C" int inotify_add_watch(int fd, const char* path, std::uint32_t mask) {
    std::function<void(const QString&)> beforeEach;
    {
        std::lock_guard guard(limit().lock);
        if (limit().active) {
            beforeEach = limit().beforeEach;
        }
    }
    // Run without the lock, so that the callback can call refused() without deadlocking.
    if (beforeEach) {
        beforeEach(QFile::decodeName(path));
    }
    std::lock_guard guard(limit().lock);
    if (limit().active && limit().left == 0) {
        ++limit().refused;
        errno = ENOSPC;
        return -1;
    }
    const int wd = realAddWatch()(fd, path, mask);
    // Only successes use up the budget: from 2, two good calls reach 0 and the third is refused.
    if (wd >= 0 && limit().active) {
        --limit().left;
    }
    return wd;
}

InotifyWatchLimit::InotifyWatchLimit(std::size_t watches, std::function<void(const QString&)> beforeEach) {
    std::lock_guard guard(limit().lock);
    limit().active = true;
    limit().left = watches;
    limit().refused = 0;
    limit().beforeEach = std::move(beforeEach);
}

InotifyWatchLimit::~InotifyWatchLimit() {
    std::lock_guard guard(limit().lock);
    limit().active = false;
    limit().beforeEach = {};
}

std::size_t InotifyWatchLimit::refused() const {
    std::lock_guard guard(limit().lock);
    return limit().refused;
}
