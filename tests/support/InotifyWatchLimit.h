#pragma once

#include <QString>

#include <cstddef>
#include <functional>

// Stands in for the C library's inotify_add_watch in a test program that uses it: every call goes
// through to the kernel, except that once `watches` calls have succeeded the next ones fail with
// ENOSPC, as when fs.inotify.max_user_watches is reached; and `beforeEach` may see each path first.
// One at a time; the limit ends with the object.
class InotifyWatchLimit {
public:
    explicit InotifyWatchLimit(std::size_t watches = static_cast<std::size_t>(-1),
                               std::function<void(const QString& path)> beforeEach = {});
    ~InotifyWatchLimit();
    InotifyWatchLimit(const InotifyWatchLimit&) = delete;
    InotifyWatchLimit& operator=(const InotifyWatchLimit&) = delete;

    // Calls refused for want of watches so far.
    std::size_t refused() const;
};
