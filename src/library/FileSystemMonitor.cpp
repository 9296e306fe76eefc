/*
 * Links an inotify watcher, which is used on an event queue, to callbacks on the main thread. A
 * start first runs the stop, which bumps `generation_`; the new number travels with the watcher's
 * callbacks and is compared again on the main thread, so reports of an earlier watch fall away.
 * Change reports gather folders and restart one debounce timer, whose timeout calls
 * `onPathsChanged`. The blocking start walks the trees in one sync block, the background start in
 * a chain of short blocks.
 */
#include "library/FileSystemMonitor.h"

#include "platform/InotifyWatcher.h"
#include "platform/NetworkVolume.h"
#include "shared/DispatchQueue.h"

#include <QDebug>

#include <sys/inotify.h>

#include <algorithm>
#include <utility>

namespace {
// Directories watched per block of the event queue: a few milliseconds of walking.
constexpr std::size_t kWatchBatch = 256;
} // namespace

FileSystemMonitor::FileSystemMonitor(VolumeClassifier isNetworkVolume, std::size_t watchLimit)
    : isNetworkVolume_(isNetworkVolume ? std::move(isNetworkVolume) : &NetworkVolume::isNetworkVolume),
      watchLimit_(watchLimit),
      eventQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.fsevents"))) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(static_cast<int>(debounceSeconds * 1000));
    // The callback is looked up when the timer fires, so the owner may set it after construction.
    connect(&debounce_, &QTimer::timeout, this, [this] {
        if (onPathsChanged) {
            onPathsChanged();
        }
    });
}

FileSystemMonitor::~FileSystemMonitor() {
    // The watcher's callbacks hold a bare `this`, so the watcher has to go before the members do.
    stopMonitoring();
}

bool FileSystemMonitor::isContentChange(std::uint32_t mask) {
    constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                       IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW;
    // A file's new times (a tag editor that keeps or sets them) may be all that shows an edit.
    const bool fileAttributes = (mask & IN_ATTRIB) && !(mask & IN_ISDIR);
    // IN_ATTRIB alone counts, IN_ATTRIB with IN_ISDIR does not; IN_CREATE with IN_ISDIR does, as
    // `kChanges` ignores the folder bit.
    return (mask & kChanges) != 0 || fileAttributes;
}

QSet<QString> FileSystemMonitor::takeChangedFileFolders() {
    // Hands each gathered folder out once. A stop empties the set too, so folders not taken before
    // a restart are lost.
    return std::exchange(changedFileFolders_, {});
}

QStringList FileSystemMonitor::localPaths(const QStringList& paths) const {
    QStringList local;
    for (const QString& path : paths) {
        // Only a volume known to be remote is left out; one that cannot be told counts as local.
        if (isNetworkVolume_(path) != std::optional<bool>(true)) {
            local.append(path);
        }
    }
    return local;
}

// On the event queue.
std::unique_ptr<InotifyWatcher> FileSystemMonitor::makeWatcher(std::uint64_t generation) {
    // Both callbacks capture the number by value: they keep the number of their own watch after
    // `generation_` has moved on.
    return std::make_unique<InotifyWatcher>(
        [this, generation](const InotifyWatcher::Batch& batch) { handleEvents(batch, generation); },
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { noteWatchLimit(generation); }, Qt::QueuedConnection);
        },
        watchLimit_);
}

void FileSystemMonitor::startMonitoring(const QStringList& paths) {
    stopMonitoring();
    const QStringList local = localPaths(paths);
    if (local.isEmpty()) {
        return;
    }
    // Read after the stop has bumped it, and copied because `generation_` belongs to the main
    // thread.
    const std::uint64_t generation = generation_;
    Status started;
    bool limitReached = false;
    // The main thread waits here, which is what lets the block write to the locals by reference.
    eventQueue_->sync([&] {
        watcher_ = makeWatcher(generation);
        started = watcher_->start(local);
        limitReached = watcher_->watchLimitReached();
        if (!started) {
            watcher_.reset();
        }
    });
    if (!started) {
        qWarning("FileSystemMonitor: %s", qPrintable(started.errorMessage()));
        return;
    }
    monitoredPaths_ = local;
    watching_ = true;
    // Reported before the caller goes on; a queued notice of the same limit then finds the flag
    // set and does nothing.
    if (limitReached) {
        noteWatchLimit(generation);
    }
}

void FileSystemMonitor::startMonitoringInBackground(const QStringList& paths,
                                                    std::function<void()> onWatching) {
    stopMonitoring();
    const QStringList local = localPaths(paths);
    if (local.isEmpty()) {
        // With no local folder there is nothing to wait for: the callback runs inside this call,
        // and `isMonitoring()` stays false.
        if (onWatching) {
            onWatching();
        }
        return;
    }
    const std::uint64_t generation = generation_;
    monitoredPaths_ = local;
    // Set before the walk begins, so that a stop during the walk takes the sync block that ends
    // it.
    watching_ = true;
    eventQueue_->async([this, generation, local, onWatching = std::move(onWatching)]() mutable {
        walkGeneration_ = generation;
        watcher_ = makeWatcher(generation);
        const Status begun = watcher_->begin(local);
        if (!begun) {
            watcher_.reset();
            qWarning("FileSystemMonitor: %s", qPrintable(begun.errorMessage()));
        }
        // Called after a failure too: without a watcher it goes straight to the report, so
        // `onWatching` still comes.
        watchNextBatch(generation, std::move(onWatching));
    });
}

// On the event queue: one batch per block, so the events of the folders watched so far are handled
// between them, and a stop or a new start ends the walk.
void FileSystemMonitor::watchNextBatch(std::uint64_t generation, std::function<void()> onWatching) {
    // A walk that ends here never calls its `onWatching`.
    if (generation != walkGeneration_) {
        return;
    }
    if (watcher_ && watcher_->watchMore(kWatchBatch)) {
        eventQueue_->async([this, generation, onWatching = std::move(onWatching)]() mutable {
            watchNextBatch(generation, std::move(onWatching));
        });
        return;
    }
    // Noted here because the main thread may not look at `watcher_`.
    const bool failed = !watcher_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, failed, onWatching = std::move(onWatching)] {
            if (generation != generation_) {
                return;
            }
            // State is settled before the callback, which thus sees `isMonitoring()` false after a
            // failure.
            if (failed) {
                monitoredPaths_.clear();
                watching_ = false;
            }
            if (onWatching) {
                onWatching();
            }
        },
        Qt::QueuedConnection);
}

void FileSystemMonitor::stopMonitoring() {
    // From here on, notices already queued for the main thread are stale.
    ++generation_;
    debounce_.stop();
    changedFileFolders_.clear();
    if (watching_) {
        eventQueue_->sync([this] {
            watcher_.reset();
            // No walk has the number 0: the stop at the head of the first start already makes it
            // 1.
            walkGeneration_ = 0;
        });
    }
    monitoredPaths_.clear();
    watching_ = false;
}

// On the event queue.
void FileSystemMonitor::handleEvents(const InotifyWatcher::Batch& batch, std::uint64_t generation) {
    // One content change is enough to pass on all file folders of the batch; a batch without masks
    // is dropped.
    if (std::none_of(batch.masks.begin(), batch.masks.end(), &FileSystemMonitor::isContentChange)) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, generation, folders = batch.fileFolders] { noteChange(generation, folders); },
        Qt::QueuedConnection);
}

void FileSystemMonitor::noteChange(std::uint64_t generation, const QSet<QString>& fileFolders) {
    // Changes at 0 s and 1.5 s give one callback at 3.5 s. An empty folder set still restarts the
    // timer.
    if (generation == generation_) {
        changedFileFolders_.unite(fileFolders);
        debounce_.start(); // restarts: one callback 2.0 s after the last change
    }
}

void FileSystemMonitor::noteWatchLimit(std::uint64_t generation) {
    if (generation != generation_ || watchLimitReached_) {
        return;
    }
    // Neither a stop nor a new start clears this, so the owner hears of the limit once in the
    // monitor's life.
    watchLimitReached_ = true;
    qWarning("FileSystemMonitor: the system's limit of inotify watches is reached; some library folders "
             "will be checked by polling instead (raise fs.inotify.max_user_watches to watch them all)");
    if (onWatchLimitReached) {
        onWatchLimitReached();
    }
}
