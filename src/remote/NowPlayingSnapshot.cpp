/*
 * Keeps a mutex-guarded copy of the playback state and artwork. follow() connects the managers'
 * signals to two refreshes, a full one for track, picture and settings and a small one for the
 * times, then copies once by hand. Readers get copies, so they hold the lock only briefly.
 */
#include "remote/NowPlayingSnapshot.h"

#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"

NowPlayingSnapshot& NowPlayingSnapshot::shared() {
    // Built on first use and never deleted, so it stays valid for readers while the program shuts
    // down.
    static NowPlayingSnapshot* snapshot = [] {
        auto* made = new NowPlayingSnapshot;
        made->follow(NowPlayingManager::shared(), PlaybackProgressManager::shared());
        return made;
    }();
    return *snapshot;
}

NowPlayingSnapshot::NowPlayingSnapshot(QObject* parent) : QObject(parent) {}

void NowPlayingSnapshot::follow(NowPlayingManager& nowPlaying, PlaybackProgressManager& progress) {
    auto copy = [this, &nowPlaying, &progress] { copyFrom(nowPlaying, progress); };
    // The loop compiles only while these signals all have the same signature, as a braced list
    // needs one element type.
    for (auto signal : {&NowPlayingManager::currentTrackChanged, &NowPlayingManager::artworkChanged,
                        &NowPlayingManager::playbackStateChanged, &NowPlayingManager::volumeChanged,
                        &NowPlayingManager::isShuffleEnabledChanged, &NowPlayingManager::repeatModeChanged}) {
        connect(&nowPlaying, signal, this, copy);
    }
    // A progress tick changes only the two times: the track and the picture are not copied again.
    auto copyTimes = [this, &progress] {
        std::lock_guard guard(lock_);
        state_.currentTime = progress.currentTime();
        state_.duration = progress.duration();
    };
    for (auto signal : {&PlaybackProgressManager::currentTimeChanged, &PlaybackProgressManager::durationChanged}) {
        connect(&progress, signal, this, copyTimes);
    }
    // Fills the snapshot at once, without waiting for a first signal.
    copy();
}

void NowPlayingSnapshot::copyFrom(const NowPlayingManager& nowPlaying, const PlaybackProgressManager& progress) {
    // Gathered in a local before locking, so readers wait for little more than a move.
    State state;
    state.playbackState = nowPlaying.playbackState();
    state.volume = nowPlaying.volume();
    state.isShuffleEnabled = nowPlaying.isShuffleEnabled();
    state.repeatMode = nowPlaying.repeatMode();
    state.currentTrack = nowPlaying.currentTrack();
    state.currentTime = progress.currentTime();
    state.duration = progress.duration();
    state.hasArtwork = !nowPlaying.artwork().isNull();
    std::lock_guard guard(lock_);
    state_ = std::move(state);
    // Stored under the same lock as state_, so hasArtwork fits the stored picture.
    artwork_ = nowPlaying.artwork();
}

NowPlayingSnapshot::State NowPlayingSnapshot::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

QImage NowPlayingSnapshot::artwork() const {
    std::lock_guard guard(lock_);
    return artwork_;
}

void NowPlayingSnapshot::setState(const State& state) {
    std::lock_guard guard(lock_);
    // Replaces hasArtwork too but leaves artwork_ alone; calling setArtwork afterwards sets the
    // flag from the picture.
    state_ = state;
}

void NowPlayingSnapshot::setArtwork(const QImage& artwork) {
    std::lock_guard guard(lock_);
    artwork_ = artwork;
    state_.hasArtwork = !artwork.isNull();
}
