#pragma once

#include <QObject>

class PlayerManager;
class QueueManager;

// Position and duration of the current track for progress bars and time labels, refreshed on every
// progress notice of the player (every 0.5 s while playing, and after a seek) and on every track or
// state change. Stopped (after a restart, at the end of the queue), the queue's current track is the
// one on show: its duration at position 0. Written on the main thread only.
class PlaybackProgressManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

public:
    // Created on first use, on the main thread.
    static PlaybackProgressManager& shared();
    PlaybackProgressManager(PlayerManager& player, QueueManager& queue, QObject* parent = nullptr);
    ~PlaybackProgressManager() override;

    // Seconds within the current track (for a CUE sub-track, from its start), 0 without a player.
    double currentTime() const { return currentTime_; }
    // Seconds; 0 without a current track in the player or the queue.
    double duration() const { return duration_; }

    // Main thread: reads both from the player.
    void refresh();
    // The position heard at this moment and how fast it moves, asked of the player now rather than
    // kept from the last notice: for views that act between notices (a lyrics line coming up).
    double heardTimeNow() const;
    double rate() const;

Q_SIGNALS:
    void currentTimeChanged();
    void durationChanged();

private:
    PlayerManager& playerManager_;
    QueueManager& queueManager_;
    double currentTime_ = 0;
    double duration_ = 0;
};
