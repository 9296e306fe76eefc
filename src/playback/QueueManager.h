#pragma once

#include "models/Track.h"
#include "playback/RepeatMode.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class Preferences;

// The play queue: play order, the unshuffled order, the current position, shuffle with its history
// and the repeat mode, behind one lock. It decides what is next or previous; it never plays.
// Every change is mirrored on the main thread, announced there asynchronously and saved 0.5 s later.
class QueueManager : public QObject {
    Q_OBJECT
public:
    // Loads tracks by id in the given order, skipping ids that no longer resolve.
    using TrackLoader = std::function<QList<Track>(const QList<std::int64_t>& ids)>;

    static QueueManager& shared();
    QueueManager(Preferences& preferences, TrackLoader loader);
    ~QueueManager() override;

    // Readers (any thread).
    QList<Track> queue() const;
    int currentIndex() const;
    bool isShuffleEnabled() const;
    RepeatMode repeatMode() const;
    std::optional<Track> currentTrack() const;
    bool hasNext() const;
    std::optional<int> indexOfTrack(const Track& track) const;
    std::optional<Track> peekNextTrack() const;
    QList<int> shuffleHistory() const;

    // Mutators (any thread).
    void setQueue(const QList<Track>& tracks, int startIndex);
    void addToQueue(const QList<Track>& tracks);
    void playNext(const QList<Track>& tracks);
    void removeTrack(int index);
    void moveTrack(int from, int to);
    void clearQueue();
    std::optional<Track> nextTrack();
    std::optional<Track> previousTrack();
    std::optional<Track> jumpToTrack(int index);
    void setShuffleEnabled(bool enabled);
    void setRepeatMode(RepeatMode mode);

    // Writes a save still waiting for its delay now; at quit the delayed write would never run.
    void savePendingChanges();

    // Main-thread mirrors for the views (written only on the main thread).
    const QList<Track>& publishedQueue() const { return publishedQueue_; }
    int publishedCurrentIndex() const { return publishedCurrentIndex_; }
    bool publishedIsShuffleEnabled() const { return publishedIsShuffleEnabled_; }
    RepeatMode publishedRepeatMode() const { return publishedRepeatMode_; }

    static constexpr int kHistoryLimit = 100;
    static constexpr double kPersistDelaySeconds = 0.5;

Q_SIGNALS:
    void publishedStateChanged();

private:
    enum Notice : unsigned { QueueNotice = 1, IndexNotice = 2, ShuffleNotice = 4 };

    void restoreQueue();
    QList<std::int64_t> savedTrackIds() const;
    void shuffleQueue();                       // queueLock_ held
    QList<Track> shuffled(QList<Track> tracks) const;
    void appendHistory(int position);          // queueLock_ held
    void removeLocked(int index);              // queueLock_ held
    void afterChange(unsigned notices, bool save = true);
    void updatePublishedState();
    void persistQueue();
    // Writes the waiting save; with a generation only when it is still the newest request.
    void writePendingSave(std::optional<std::uint64_t> generation);
    void notifyQueueChanged();
    void notifyCurrentIndexChanged();
    void notifyShuffleModeChanged();

    Preferences& preferences_;
    TrackLoader loader_;

    // Lock order: PlayerManager's stateLock before queueLock_; nothing else is taken while holding it.
    mutable std::mutex queueLock_;
    QList<Track> queue_;
    int currentIndex_ = -1;
    QList<Track> originalQueue_;
    QList<int> shuffleHistory_;
    bool isShuffleEnabled_ = false;
    RepeatMode repeatMode_ = RepeatMode::Off;

    QList<Track> publishedQueue_;
    int publishedCurrentIndex_ = -1;
    bool publishedIsShuffleEnabled_ = false;
    RepeatMode publishedRepeatMode_ = RepeatMode::Off;

    // A newer save request makes the pending one do nothing (the cancellable delayed save).
    struct PendingSave {
        std::uint64_t generation;
        bool shuffle;
        QString repeat;
        QList<double> ids;
        int index;
    };
    std::atomic<std::uint64_t> persistGeneration_{0};
    std::mutex pendingSaveLock_; // taken alone, never with queueLock_
    std::optional<PendingSave> pendingSave_;
};
