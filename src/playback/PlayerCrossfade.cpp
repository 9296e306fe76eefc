/*
 * Blends one player into the next and works out when a fade at a track's end is due. The incoming
 * player is already running when the volume steps begin, and applyStep moves both volumes and
 * reports the last step. For the end of a track, leadBeforeEndFade gives the wait as the end comes
 * near, and endFadeNow checks against the position heard at that moment. Times are positions in
 * the audio file, so CUE sub-tracks work as well.
 */
#include "playback/PlayerCrossfade.h"

#include "audio/engine/AudioPlayer.h"
#include "models/PlayableTrackPath.h"
#include "playback/RetiredPlayers.h"
#include "playback/SilentTrackOpener.h"

#include <algorithm>

namespace {

// Slack for the scheduled start: the queue may run the fade a little early.
constexpr double kEndFadeToleranceSeconds = 0.05;

} // namespace

PlayerCrossfade::PlayerCrossfade(std::shared_ptr<AudioOutput> output, EffectChainManager& effects,
                                 AudioPlayerDelegate* delegate, RetiredPlayers& retired)
    : output_(std::move(output)), effects_(effects), delegate_(delegate), retired_(retired) {}

Result<std::shared_ptr<AudioPlayer>> PlayerCrossfade::openIncoming(const Track& track) {
    Result<std::shared_ptr<AudioPlayer>> opened =
        SilentTrackOpener::open(track, output_, delegate_, effects_, 0.0f);
    if (!opened) {
        return opened;
    }
    std::shared_ptr<AudioPlayer> player = std::move(opened).value();
    if (!player->resume()) {
        retired_.retire(std::move(player)); // its effects are attached: only the delayed clean-up frees it
        return Error{QStringLiteral("the player could not be started")};
    }
    return player;
}

void PlayerCrossfade::start(double fadeSeconds, CrossfadeTimer::Step step) {
    timer_.start(std::max(fadeSeconds, 0.0) / kSteps, kSteps, std::move(step));
}

void PlayerCrossfade::cancel() {
    timer_.cancel();
}

// Halfway, with from 0.8 and target 0.6, the old player is at 0.4 and the new one at 0.3. If the
// old player refuses its volume, the new one isn't raised in that step, but the last step still
// sets it to target. Once another player is current, only the fading one is touched.
bool PlayerCrossfade::applyStep(int step, AudioPlayer& fading, const std::shared_ptr<AudioPlayer>& current,
                                const std::shared_ptr<AudioPlayer>& fadedIn, float target, float from) {
    const float progress = static_cast<float>(step) / kSteps;
    const bool oldFollowed = fading.setVolume(from * (1.0f - progress)).ok();
    if (oldFollowed && current == fadedIn) {
        current->setVolume(target * progress);
    }
    if (step < kSteps) {
        return false;
    }
    if (current == fadedIn) {
        current->setVolume(target);
    }
    return true;
}

double PlayerCrossfade::trackEndInFile(const Track& track, const AudioPlayer& player) {
    if (track.endTime && *track.endTime > 0) {
        return *track.endTime; // a CUE sub-track ends at its end time
    }
    const double length = player.duration();
    return length > 0 ? length : PlayableTrackPath::startOffset(track) + track.duration;
}

double PlayerCrossfade::endOverlapSeconds(double configured, const Track& track, const AudioPlayer& player) {
    const double length = trackEndInFile(track, player) - PlayableTrackPath::startOffset(track);
    // At most half the track: 5 s configured on a 6 s track gives 3. The inner max keeps the upper
    // bound from falling below 0, which clamp doesn't allow.
    return std::clamp(configured, 0.0, std::max(length / 2, 0.0));
}

std::optional<double> PlayerCrossfade::leadBeforeEndFade(double configured, const Track& track,
                                                         const AudioPlayer& player, double time,
                                                         double tickSeconds) {
    const double remaining = trackEndInFile(track, player) - time;
    const double lead = remaining - endOverlapSeconds(configured, track, player);
    // With 0.5 s ticks the window is 0.75 s: a tick at lead 0.8 is turned down and the next, near
    // 0.3, schedules the fade. A window shorter than one tick could be stepped over.
    if (lead > 1.5 * tickSeconds || remaining <= 0) {
        return std::nullopt;
    }
    return std::max(lead, 0.0);
}

std::optional<double> PlayerCrossfade::endFadeNow(double configured, const Track& track,
                                                  const AudioPlayer& player) {
    const double remaining = trackEndInFile(track, player) - std::max(player.heardTime(), 0.0);
    const double overlap = endOverlapSeconds(configured, track, player);
    if (remaining > overlap + kEndFadeToleranceSeconds || remaining <= 0) {
        return std::nullopt;
    }
    // A fade that starts late is shortened: with 3 s left of a 5 s overlap it lasts 3 s.
    return std::min(overlap, remaining);
}
