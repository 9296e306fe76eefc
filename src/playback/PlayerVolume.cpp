/*
 * Bounds requested volumes and applies a track's decibel gain to them, keeping no state between
 * calls.
 */
#include "playback/PlayerVolume.h"

#include <algorithm>
#include <cmath>

float PlayerVolume::clampRequested(float volume) {
    if (std::isnan(volume)) {
        return 1.0f;
    }
    return std::clamp(volume, 0.0f, 1.0f);
}

float PlayerVolume::replayGainVolume(float volume, ReplayGainMode mode, const std::optional<Track>& track) {
    if (!track || mode == ReplayGainMode::off) {
        return volume;
    }
    std::optional<double> gain = track->replayGainTrackGain;
    if (mode == ReplayGainMode::album && track->replayGainAlbumGain) {
        gain = track->replayGainAlbumGain;
    }
    if (!gain) {
        return volume;
    }
    // A gain of -6 dB gives a factor of about 0.5, so a volume of 0.8 becomes 0.4.
    const auto factor = static_cast<float>(std::pow(10.0, *gain / 20.0));
    const float corrected = volume * factor;
    // Zero times an infinite factor is NaN, which clamp would let through.
    if (std::isnan(corrected)) {
        return 0.0f;
    }
    return std::clamp(corrected, 0.0f, 1.0f);
}
