#pragma once

#include "models/Track.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

// The Last.fm client as the player sees it: "now playing" and scrobbling of finished tracks. Both do
// nothing while no user is signed in, and there is no sign-in yet.
class LastFMManager {
public:
    static LastFMManager& shared();
    LastFMManager() = default;

    bool isAuthenticated() const;
    bool isScrobblingEnabled() const;

    void updateNowPlaying(const Track& track);
    void scrobbleIfNeeded(const Track& track);

private:
    bool canScrobble() const; // lock_ held

    mutable std::mutex lock_;
    std::optional<QString> sessionKey_;
    bool scrobblingEnabled_ = false;
    std::optional<std::int64_t> currentTrackId_;
    QDateTime currentTrackStart_;
};
