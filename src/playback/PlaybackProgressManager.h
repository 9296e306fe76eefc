#pragma once

#include <QObject>

class PlayerManager;

// Position and duration of the current track for progress bars and time labels, refreshed on every
// progress notice of the player (every 0.5 s while playing, and after a seek). Between notices
// (paused, stopped) both keep what they last showed. Written on the main thread only.
class PlaybackProgressManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)

public:
    // Created on first use, on the main thread.
    static PlaybackProgressManager& shared();
    explicit PlaybackProgressManager(PlayerManager& player, QObject* parent = nullptr);
    ~PlaybackProgressManager() override;

    // Seconds within the current track (for a CUE sub-track, from its start), 0 without a player.
    double currentTime() const { return currentTime_; }
    // Seconds; 0 without a current track.
    double duration() const { return duration_; }

    // Main thread: reads both from the player.
    void refresh();

Q_SIGNALS:
    void currentTimeChanged();
    void durationChanged();

private:
    PlayerManager& playerManager_;
    double currentTime_ = 0;
    double duration_ = 0;
};
