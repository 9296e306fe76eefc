#include "playback/PlaybackProgressManager.h"

#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

PlaybackProgressManager& PlaybackProgressManager::shared() {
    static PlaybackProgressManager* manager =
        new PlaybackProgressManager(PlayerManager::shared(), QueueManager::shared());
    return *manager;
}

PlaybackProgressManager::PlaybackProgressManager(PlayerManager& player, QueueManager& queue, QObject* parent)
    : QObject(parent), playerManager_(player), queueManager_(queue) {
    // The notices' own values are not read: the player is asked, so a seek and a tick agree. A stop
    // posts no tick, so the state and track notices refresh too.
    for (const QString& name : {Notifications::playbackTimeChanged, Notifications::playbackStateChanged,
                                Notifications::trackDidChange}) {
        NotificationCenter::defaultCenter().addObserver(this, name,
                                                        [this](const Notification&) { refresh(); });
    }
    refresh();
}

PlaybackProgressManager::~PlaybackProgressManager() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

double PlaybackProgressManager::heardTimeNow() const {
    return playerManager_.audioPlayer() ? playerManager_.currentPosition() : 0.0;
}

double PlaybackProgressManager::rate() const {
    return playerManager_.playbackRate();
}

void PlaybackProgressManager::refresh() {
    // The position within the track, not within its audio file: a CUE sub-track's bar runs from 0
    // to its own duration, and seeks are asked in the same terms.
    const double time = heardTimeNow();
    std::optional<Track> track = playerManager_.currentTrack();
    if (!track) {
        track = queueManager_.currentTrack();
    }
    const double duration = track ? track->duration : 0.0;
    if (currentTime_ != time) {
        currentTime_ = time;
        Q_EMIT currentTimeChanged();
    }
    if (duration_ != duration) {
        duration_ = duration;
        Q_EMIT durationChanged();
    }
}
