#pragma once

#include "platform/InotifyWatcher.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DispatchQueue;

// Watches folder trees and calls `onPathsChanged` on the main thread once they have been quiet for
// 2.0 s after a change. Besides that something changed, it keeps the folders whose files changed
// in place (which no folder date shows). Folders on network volumes are left to the scanner's
// polling. Created, started and stopped on the main thread.
class FileSystemMonitor : public QObject {
public:
    // Tells whether a folder lies on a network volume; nothing when that cannot be told.
    using VolumeClassifier = std::function<std::optional<bool>(const QString& path)>;

    static constexpr double debounceSeconds = 2.0;

    explicit FileSystemMonitor(VolumeClassifier isNetworkVolume = {}, std::size_t watchLimit = 0);
    ~FileSystemMonitor() override;

    // Replaces any earlier watch; every folder is watched when it returns.
    void startMonitoring(const QStringList& paths);
    // The same without waiting: the trees are walked on the event queue a batch at a time, and
    // `onWatching` is called on the main thread once every folder is watched (or the watch failed).
    // A change in a folder not yet watched goes unseen, so the owner scans after that call.
    void startMonitoringInBackground(const QStringList& paths, std::function<void()> onWatching);
    // Ends the watch and drops a pending callback.
    void stopMonitoring();

    QStringList monitoredPaths() const { return monitoredPaths_; }
    bool isMonitoring() const { return watching_; }
    // Set once the system ran out of inotify watches: some folders are then not watched.
    bool watchLimitReached() const { return watchLimitReached_; }

    std::function<void()> onPathsChanged;
    // Called once, on the main thread, when the watch limit is reached: the owner polls instead.
    std::function<void()> onWatchLimitReached;

    // Created, removed, renamed, written or modified items count, and a file's changed times or
    // attributes; a folder's attributes alone do not. A queue overflow may have hidden any of those,
    // so it counts too.
    static bool isContentChange(std::uint32_t mask);

    // The folders where a file changed without the folder's own entries changing (a file rewritten
    // in place or renamed over another, new times), gathered since the last call; main thread. The
    // scanner rescans them as it does folders whose modification time moved.
    QSet<QString> takeChangedFileFolders();

private:
    QStringList localPaths(const QStringList& paths) const;
    std::unique_ptr<InotifyWatcher> makeWatcher(std::uint64_t generation);
    void watchNextBatch(std::uint64_t generation, std::function<void()> onWatching);
    void handleEvents(const InotifyWatcher::Batch& batch, std::uint64_t generation);
    void noteChange(std::uint64_t generation, const QSet<QString>& fileFolders);
    void noteWatchLimit(std::uint64_t generation);

    VolumeClassifier isNetworkVolume_;
    std::size_t watchLimit_;
    QStringList monitoredPaths_;
    std::unique_ptr<DispatchQueue> eventQueue_;
    std::unique_ptr<InotifyWatcher> watcher_; // used on eventQueue_ only
    std::uint64_t walkGeneration_ = 0;        // eventQueue_ only: the watch whose walk goes on
    // Main thread only. Bumped by every stop, so notices of an earlier watch still in flight are dropped.
    std::uint64_t generation_ = 0;
    QTimer debounce_;
    QSet<QString> changedFileFolders_; // main thread
    bool watching_ = false;
    bool watchLimitReached_ = false;
};
