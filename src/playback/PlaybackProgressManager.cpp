#include "playback/PlaybackProgressManager.h"

#include "playback/PlayerManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

PlaybackProgressManager& PlaybackProgressManager::shared() {
    static PlaybackProgressManager* manager = new PlaybackProgressManager(PlayerManager::shared());
    return *manager;
}

PlaybackProgressManager::PlaybackProgressManager(PlayerManager& player, QObject* parent)
    : QObject(parent), playerManager_(player) {
    // The notice's own values are not read: the player is asked, so a seek and a tick agree.
    NotificationCenter::defaultCenter().addObserver(this, Notifications::playbackTimeChanged,
                                                    [this](const Notification&) { refresh(); });
}

PlaybackProgressManager::~PlaybackProgressManager() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

void PlaybackProgressManager::refresh() {
    // The position within the track, not within its audio file: a CUE sub-track's bar runs from 0
    // to its own duration, and seeks are asked in the same terms.
    const double time = playerManager_.audioPlayer() ? playerManager_.currentPosition() : 0.0;
    const std::optional<Track> track = playerManager_.currentTrack();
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
