#pragma once

#include "models/Track.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class AudioOutput;
class AudioPlayer;
class AudioPlayerDelegate;
class EffectChainManager;
class QueueManager;
class RetiredPlayers;

// The next queue track opened ahead of its turn for the player manager: silent and paused in a
// second engine player, and, for a gapless hand-over, linked as the current player's successor so
// the engine starts it at the exact sample the current track ends. Player queue only.
class PlayerPreloader {
public:
    // The manager's current and pre-opened players, both guarded by its state lock.
    struct Slots {
        std::mutex& stateLock;
        std::shared_ptr<AudioPlayer>& current;
        std::shared_ptr<AudioPlayer>& next;
    };

    PlayerPreloader(Slots players, QueueManager& queue, std::shared_ptr<AudioOutput> output,
                    EffectChainManager& effects, AudioPlayerDelegate* delegate, RetiredPlayers& retired);

    // Opens the queue's next track unless it is already open; drops the pre-open when nothing is
    // next or one track repeats. `engineHandOver`: gapless without crossfade.
    void preload(bool engineHandOver);
    // Links the pre-open as the current player's successor, or unlinks it when the engine is not
    // to hand over by itself.
    void link(bool engineHandOver);
    // Retires the pre-opened player, unlinked first.
    void drop();
    // The pre-opened player was taken or retired by the manager: nothing is prepared any more.
    void forget();

    bool isPreparedFor(const Track& track) const;

    // The last entry that could not be opened, and why: it is not opened again while the current
    // track plays, and the end of the current track skips it at once. Any open may report one.
    void noteFailedOpen(const Track& track, const QString& reason);
    std::optional<QString> failedOpen(const Track& track) const;
    void forgetFailedOpen() { failedOpen_.reset(); }
    // The engine is sure to hand over at the end of the current track, and will report it.
    bool handOverArmed() const { return handOverArmed_; }
    // The track the pre-opened player holds, if any.
    const std::optional<Track>& preparedTrack() const { return preparedTrack_; }

private:
    std::pair<std::shared_ptr<AudioPlayer>, std::shared_ptr<AudioPlayer>> currentAndNext() const;
    Slots slots_;
    QueueManager& queue_;
    std::shared_ptr<AudioOutput> output_;
    EffectChainManager& effects_;
    AudioPlayerDelegate* const delegate_;
    RetiredPlayers& retired_;
    // The track the pre-opened player belongs to; a queue change can make it stale.
    std::optional<Track> preparedTrack_;
    bool handOverArmed_ = false;
    std::optional<std::pair<Track, QString>> failedOpen_;
};
