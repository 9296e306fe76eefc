#include "playback/PlayerPreloader.h"

#include "audio/engine/AudioPlayer.h"
#include "playback/QueueManager.h"
#include "playback/RetiredPlayers.h"
#include "playback/SilentTrackOpener.h"

#include <utility>

namespace {

// A pre-open belongs to one track: the same library row at the same place in the same file.
bool sameTrack(const Track& a, const Track& b) {
    return a.id == b.id && a.filePath == b.filePath && a.startTime == b.startTime;
}

} // namespace

PlayerPreloader::PlayerPreloader(Slots players, QueueManager& queue, std::shared_ptr<AudioOutput> output,
                                 EffectChainManager& effects, AudioPlayerDelegate* delegate,
                                 RetiredPlayers& retired)
    : slots_{players}, queue_(queue), output_(std::move(output)), effects_(effects), delegate_(delegate),
      retired_(retired) {}

std::pair<std::shared_ptr<AudioPlayer>, std::shared_ptr<AudioPlayer>>
PlayerPreloader::currentAndNext() const {
    std::lock_guard guard(slots_.stateLock);
    return {slots_.current, slots_.next};
}

void PlayerPreloader::preload(bool engineHandOver) {
    const auto [current, next] = currentAndNext();
    if (!current || current->hasFinished()) {
        return; // nothing to follow, or the end report already decides what comes next
    }
    const std::optional<Track> peeked = queue_.peekNextTrack();
    if (!peeked || queue_.repeatMode() == RepeatMode::One || failedOpen(*peeked)) {
        drop();
        return;
    }
    if (next && isPreparedFor(*peeked)) {
        link(engineHandOver);
        return;
    }
    drop();
    // Opened silently: nothing of the next track is heard before its turn.
    Result<std::shared_ptr<AudioPlayer>> opened =
        SilentTrackOpener::open(*peeked, output_, delegate_, effects_, 0.0f);
    if (!opened) {
        noteFailedOpen(*peeked, opened.errorMessage());
        return;
    }
    {
        std::lock_guard guard(slots_.stateLock);
        slots_.next = std::move(opened).value();
    }
    preparedTrack_ = peeked;
    link(engineHandOver);
}

void PlayerPreloader::link(bool engineHandOver) {
    const auto [current, next] = currentAndNext();
    if (!current || !next) {
        return;
    }
    if (!engineHandOver) {
        if (current->successor() == next) {
            current->setSuccessor(nullptr);
        }
        handOverArmed_ = false;
        return;
    }
    if (current->successor() == next) {
        return;
    }
    handOverArmed_ = false;
    if (current->setSuccessor(next).ok()) {
        // Linked before the end, the engine is sure to hand over; linked just after it, the end
        // report finds the pre-open and starts it.
        handOverArmed_ = !current->hasFinished();
    }
}

void PlayerPreloader::drop() {
    std::shared_ptr<AudioPlayer> current;
    std::shared_ptr<AudioPlayer> next;
    {
        std::lock_guard guard(slots_.stateLock);
        current = slots_.current;
        next = std::exchange(slots_.next, nullptr);
    }
    forget();
    if (!next) {
        return;
    }
    if (current && current->successor() == next) {
        current->setSuccessor(nullptr);
    }
    retired_.retire(std::move(next));
}

void PlayerPreloader::forget() {
    preparedTrack_.reset();
    handOverArmed_ = false;
}

bool PlayerPreloader::isPreparedFor(const Track& track) const {
    return preparedTrack_ && sameTrack(*preparedTrack_, track);
}

void PlayerPreloader::noteFailedOpen(const Track& track, const QString& reason) {
    failedOpen_.emplace(track, reason);
}

std::optional<QString> PlayerPreloader::failedOpen(const Track& track) const {
    if (failedOpen_ && sameTrack(failedOpen_->first, track)) {
        return failedOpen_->second;
    }
    return std::nullopt;
}
