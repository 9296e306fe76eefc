/*
 * Watches folder trees with inotify, which covers single directories only, so each directory gets
 * a watch of its own and paths_ maps watch descriptors back to folders. Starting fills a stack of
 * unwalked directories that is worked off either at once or in steps through watchMore. After that
 * the socket notifier drives everything: each activation drains the descriptor, adjusts the
 * watches to directories that came or went, and hands over one batch. Reaching the watch limit
 * stops further walking until the next start but leaves the existing watches in place.
 */
#include "platform/InotifyWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// IN_ONLYDIR makes adding a watch fail for anything that is not a directory, even if the path was
// replaced after it was listed.
constexpr std::uint32_t kEventMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What happens to a file's contents or times without its folder's entries changing, and the rename
// that editors writing a temporary copy end with.
constexpr std::uint32_t kFileChangeMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO;

} // namespace

InotifyWatcher::InotifyWatcher(BatchHandler onBatch, LimitHandler onWatchLimit, std::size_t watchLimit)
    : onBatch_(std::move(onBatch)), onWatchLimit_(std::move(onWatchLimit)), watchLimit_(watchLimit) {}

InotifyWatcher::~InotifyWatcher() {
    stop();
}

// Walks all the trees before returning. Success means only that inotify was set up: a reached
// limit is reported through the handler, and folders that cannot be watched are skipped.
Status InotifyWatcher::start(const QStringList& roots) {
    Status begun = begin(roots);
    while (begun && watchMore(std::numeric_limits<std::size_t>::max())) {
    }
    return begun;
}

Status InotifyWatcher::begin(const QStringList& roots) {
    // Makes a second begin a clean restart: descriptor, paths and the limit flag of an earlier run
    // are gone before new ones are made.
    stop();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return Status::failure(QStringLiteral("Folder changes cannot be watched: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    roots_ = roots;
    // The stack is taken from its back, so pushing the roots in reverse walks them in the order
    // given.
    for (auto root = roots_.crbegin(); root != roots_.crend(); ++root) {
        unwalked_.push_back({*root, true});
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    return Status::success();
}

// Returns whether directories are left, so a caller can repeat it in small steps. With two roots
// and a count of 1, the first call watches the first root and puts its subfolders on top; the
// second root waits until they are done.
bool InotifyWatcher::watchMore(std::size_t count) {
    walkPending(unwalked_, count);
    if (limitReached_) {
        unwalked_.clear();
    }
    return !unwalked_.empty();
}

void InotifyWatcher::stop() {
    // The notifier goes before the descriptor is closed, so it never monitors a closed number or
    // one the system has given to something else.
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_); // drops every watch with it
        fd_ = -1;
    }
    paths_.clear();
    roots_.clear();
    unwalked_.clear();
    limitReached_ = false;
}

void InotifyWatcher::readEvents() {
    // The kernel writes inotify_event records into this buffer and they are read in place, hence
    // the alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    Batch batch;
    bool overflowed = false;
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) {
            break; // EAGAIN once drained; a read error leaves the notifier to try again
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length: len counts the name with its padding and is 0 when there is
            // no name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            batch.masks.push_back(event->mask);
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
            } else if (event->len > 0) {
                // Runs before the directory handling, which may erase entries of paths_ that this
                // lookup needs.
                noteFileEvent(event->wd, event->mask, batch);
                handleDirectoryEvent(event->wd, event->mask, event->name);
            } else {
                // No name means the event concerns the watched directory itself; of these, only
                // IN_IGNORED changes anything here.
                handleDirectoryEvent(event->wd, event->mask, nullptr);
            }
        }
    }
    // Lost events may have held new directories: walk the trees again (existing watches are kept).
    if (overflowed) {
        for (const QString& root : roots_) {
            addTree(root, true);
        }
    }
    // Handed over last, when the watches already reflect the events of the batch.
    if (!batch.masks.empty() && onBatch_) {
        onBatch_(batch);
    }
}

void InotifyWatcher::noteFileEvent(int wd, std::uint32_t mask, Batch& batch) const {
    // Events about subdirectories are left out, as are creations and deletions: a file moved in or
    // written to puts its folder in fileFolders, a deleted one shows up only in the masks.
    if ((mask & IN_ISDIR) || !(mask & kFileChangeMask)) {
        return;
    }
    if (const auto it = paths_.find(wd); it != paths_.end()) {
        batch.fileFolders.insert(it->second);
    }
}

void InotifyWatcher::handleDirectoryEvent(int wd, std::uint32_t mask, const char* name) {
    // Events still queued for a watch that removeTree has dropped find no path here and are passed
    // over, including the IN_IGNORED that follows each removal.
    const auto it = paths_.find(wd);
    if (it == paths_.end()) {
        return;
    }
    // The kernel has removed the watch itself, for example because the directory was deleted, so
    // only the entry is left to erase.
    if (mask & IN_IGNORED) {
        paths_.erase(it);
        return;
    }
    if (!(mask & IN_ISDIR) || name == nullptr) {
        return;
    }
    const QString child = it->second + QLatin1Char('/') + QFile::decodeName(name);
    // A directory moved away keeps its watches under a path that is no longer true: drop them, and
    // watch it afresh under its new path when it arrives in a watched tree.
    if (mask & IN_MOVED_FROM) {
        removeTree(child);
    } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
        // Walks the whole tree, not just the new directory: subfolders made or moved in before its
        // watch existed sent no event.
        addTree(child, false);
    }
}

void InotifyWatcher::addTree(const QString& root, bool isRoot) {
    std::vector<PendingDirectory> pending{{root, isRoot}};
    walkPending(pending, std::numeric_limits<std::size_t>::max());
}

// Depth first, as far as `count` directories watched (or passed over).
void InotifyWatcher::walkPending(std::vector<PendingDirectory>& pending, std::size_t count) {
    for (std::size_t walked = 0; walked < count && !pending.empty() && !limitReached_; ++walked) {
        const PendingDirectory directory = std::move(pending.back());
        pending.pop_back();
        if (!addWatch(directory.path, directory.isRoot)) {
            continue;
        }
        // Listed after the watch is set, so a subfolder made in between is caught by the listing,
        // by an event, or by both. Links are left out, which keeps a link to a parent folder from
        // making the walk endless.
        const QStringList children =
            QDir(directory.path)
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QString& name : children) {
            pending.push_back({directory.path + QLatin1Char('/') + name, false});
        }
    }
}

bool InotifyWatcher::addWatch(const QString& directory, bool isRoot) {
    if (watchLimit_ > 0 && paths_.size() >= watchLimit_) {
        reportLimit();
        return false;
    }
    // A root may itself be a symbolic link and is followed; below it a link is refused, even one
    // put in place of a directory after the listing.
    const std::uint32_t mask = isRoot ? kEventMask : kEventMask | IN_DONT_FOLLOW;
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(directory).constData(), mask);
    if (wd < 0) {
        // ENOSPC is the kernel's answer when the user's inotify watches are used up, and counts
        // like the limit set by the caller.
        if (errno == ENOSPC) {
            reportLimit();
        }
        return false; // gone already, unreadable or not a directory: nothing to watch
    }
    // The kernel returns the same descriptor for a directory already watched, so walking a tree
    // again refreshes the path instead of adding an entry.
    paths_[wd] = directory;
    return true;
}

void InotifyWatcher::removeTree(const QString& directory) {
    // The slash keeps siblings apart: removing /m/a takes /m/a/b with it but not /m/ab.
    const QString prefix = directory + QLatin1Char('/');
    for (auto it = paths_.begin(); it != paths_.end();) {
        if (it->second == directory || it->second.startsWith(prefix)) {
            ::inotify_rm_watch(fd_, it->first);
            it = paths_.erase(it);
        } else {
            ++it;
        }
    }
}

// Calls the handler once per start: the flag is set before the call and cleared only by stop().
void InotifyWatcher::reportLimit() {
    if (limitReached_) {
        return;
    }
    limitReached_ = true;
    if (onWatchLimit_) {
        onWatchLimit_();
    }
}
