#pragma once

#include "models/Track.h"
#include "playback/CrossfadeTimer.h"
#include "shared/Result.h"

#include <memory>
#include <optional>

class AudioOutput;
class AudioPlayer;
class AudioPlayerDelegate;
class EffectChainManager;
class RetiredPlayers;

// The mechanics of a crossfade for the player manager: the incoming track opened silently and
// started, the step timer on the main thread, each step's two volumes, and when the overlap at the
// end of a track has to begin. Which players take part is the manager's business.
class PlayerCrossfade {
public:
    static constexpr int kSteps = 50;

    PlayerCrossfade(std::shared_ptr<AudioOutput> output, EffectChainManager& effects,
                    AudioPlayerDelegate* delegate, RetiredPlayers& retired);

    // Player queue: the track opened at volume 0 and playing, so the fade-in starts from silence.
    // The reason when it cannot be opened or started; a half-opened player is retired.
    Result<std::shared_ptr<AudioPlayer>> openIncoming(const Track& track);

    // `step` runs on the main thread for steps 1 to kSteps, `fadeSeconds / kSteps` apart; a start
    // replaces a fade still running. Any thread.
    void start(double fadeSeconds, CrossfadeTimer::Step step);
    void cancel();

    // One step: the fading player goes down from `from` while the new one comes up to `target`.
    // The new one only moves while it is still `current` and the fading one followed. True after
    // the last step, which leaves the new player at its full level.
    static bool applyStep(int step, AudioPlayer& fading, const std::shared_ptr<AudioPlayer>& current,
                          const std::shared_ptr<AudioPlayer>& fadedIn, float target, float from);

    // Where the track ends, in seconds of its audio file.
    static double trackEndInFile(const Track& track, const AudioPlayer& player);
    // The overlap at the end of a track: the configured duration, but never more than half the
    // track, so a short track is still heard on its own.
    static double endOverlapSeconds(double configured, const Track& track, const AudioPlayer& player);
    // From a progress tick at `time`: how long until the end-of-track fade has to begin; none while
    // a later tick is soon enough or the track has already ended.
    static std::optional<double> leadBeforeEndFade(double configured, const Track& track,
                                                   const AudioPlayer& player, double time,
                                                   double tickSeconds);
    // At the moment scheduled from that lead: the length of the fade to run now; none when it is
    // too early (a seek back since) or the track has already ended.
    static std::optional<double> endFadeNow(double configured, const Track& track, const AudioPlayer& player);

private:
    std::shared_ptr<AudioOutput> output_;
    EffectChainManager& effects_;
    AudioPlayerDelegate* const delegate_;
    RetiredPlayers& retired_;
    CrossfadeTimer timer_;
};
