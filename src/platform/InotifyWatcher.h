#pragma once

#include "shared/Result.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

// A recursive inotify watch over folder trees: one watch per directory, new subdirectories watched
// as they appear. It lives on the thread that created it, which must run an event loop; each read of
// the queue is handed over as one batch on that thread.
class InotifyWatcher {
public:
    struct Batch {
        std::vector<std::uint32_t> masks; // every event's mask, IN_Q_OVERFLOW included
        // The folders holding a file that was written, rewritten in place, had its times or attributes
        // changed, or was moved in: none of these need change the folder's own modification time.
        QSet<QString> fileFolders;
    };
    using BatchHandler = std::function<void(const Batch& batch)>;
    using LimitHandler = std::function<void()>;

    // `watchLimit` caps the number of watches below the kernel's own limit (0: the kernel's only).
    explicit InotifyWatcher(BatchHandler onBatch, LimitHandler onWatchLimit = {}, std::size_t watchLimit = 0);
    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Watches every directory under each root (symbolic links below a root are not followed).
    // Replaces an earlier watch. Roots that do not exist are passed over.
    Status start(const QStringList& roots);
    // As start(), but walks nothing yet: watchMore() walks the trees a few directories at a time, so
    // the thread can handle the events of what is watched already in between.
    Status begin(const QStringList& roots);
    // Watches up to `count` more directories of the trees begun; false once all are walked (or the
    // watch limit is reached).
    bool watchMore(std::size_t count);
    void stop();

    std::size_t watchCount() const { return paths_.size(); }
    // True once a directory could not be watched for want of watches; its changes go unseen.
    bool watchLimitReached() const { return limitReached_; }

private:
    void readEvents();
    void handleDirectoryEvent(int wd, std::uint32_t mask, const char* name);
    void noteFileEvent(int wd, std::uint32_t mask, Batch& batch) const;
    void addTree(const QString& root, bool isRoot);
    struct PendingDirectory {
        QString path;
        bool isRoot;
    };
    void walkPending(std::vector<PendingDirectory>& pending, std::size_t count);
    bool addWatch(const QString& directory, bool isRoot);
    void removeTree(const QString& directory);
    void reportLimit();

    BatchHandler onBatch_;
    LimitHandler onWatchLimit_;
    std::size_t watchLimit_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unordered_map<int, QString> paths_; // watch descriptor -> directory
    QStringList roots_;
    std::vector<PendingDirectory> unwalked_; // of the trees begun, last first
    bool limitReached_ = false;
};
