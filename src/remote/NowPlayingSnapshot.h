#pragma once

#include "models/Track.h"
#include "playback/PlaybackState.h"
#include "playback/RepeatMode.h"

#include <QImage>
#include <QObject>

#include <mutex>
#include <optional>

class NowPlayingManager;
class PlaybackProgressManager;

// A copy of what the now-playing and progress managers publish on the main thread, for readers on
// other threads (the remote server), who must never wait for the main thread or read its fields
// while it writes them. Refreshed on the main thread from the managers' signals.
class NowPlayingSnapshot : public QObject {
    Q_OBJECT
public:
    struct State {
        PlaybackState playbackState = PlaybackState::stopped;
        float volume = 0.8f;
        bool isShuffleEnabled = false;
        RepeatMode repeatMode = RepeatMode::Off;
        std::optional<Track> currentTrack;
        double currentTime = 0;
        double duration = 0;
        bool hasArtwork = false;
    };

    // Follows the shared managers; created on the main thread.
    static NowPlayingSnapshot& shared();
    explicit NowPlayingSnapshot(QObject* parent = nullptr);

    // Main thread: copies both managers now and after every change they announce.
    void follow(NowPlayingManager& nowPlaying, PlaybackProgressManager& progress);

    // Any thread.
    State state() const;
    QImage artwork() const;
    void setState(const State& state);
    void setArtwork(const QImage& artwork);

private:
    void copyFrom(const NowPlayingManager& nowPlaying, const PlaybackProgressManager& progress);

    mutable std::mutex lock_; // guards state_ and artwork_; nothing else is taken while held
    State state_;
    QImage artwork_;
};
