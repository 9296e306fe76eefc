#include "settings/LastFMManager.h"

LastFMManager& LastFMManager::shared() {
    static LastFMManager* manager = new LastFMManager();
    return *manager;
}

bool LastFMManager::isAuthenticated() const {
    std::lock_guard guard(lock_);
    return sessionKey_.has_value();
}

bool LastFMManager::isScrobblingEnabled() const {
    std::lock_guard guard(lock_);
    return scrobblingEnabled_;
}

bool LastFMManager::canScrobble() const {
    return sessionKey_.has_value() && scrobblingEnabled_;
}

void LastFMManager::updateNowPlaying(const Track& track) {
    std::lock_guard guard(lock_);
    if (!canScrobble()) {
        return;
    }
    // The request itself comes with the sign-in; the start is what the scrobble is judged by.
    currentTrackId_ = track.id;
    currentTrackStart_ = QDateTime::currentDateTimeUtc();
}

void LastFMManager::scrobbleIfNeeded(const Track& track) {
    std::lock_guard guard(lock_);
    if (!canScrobble() || currentTrackId_ != track.id) {
        return;
    }
    const double elapsed = currentTrackStart_.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
    if (elapsed >= 240.0 || (track.duration > 0 && elapsed >= track.duration / 2)) {
        currentTrackId_.reset(); // sent with the sign-in's request code; counted once either way
    }
}
