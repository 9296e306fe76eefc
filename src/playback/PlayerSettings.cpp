/*
 * Builds the player's settings from the preference store, replacing a default only where a usable
 * value is found.
 */
#include "playback/PlayerSettings.h"

#include "shared/Preferences.h"

#include <algorithm>
#include <cmath>

namespace {

// Asks for the key first, so a stored false is kept and not taken for a missing one.
bool switchOrDefault(Preferences& preferences, const QString& key) {
    if (!preferences.contains(key)) {
        preferences.setBool(key, true);
        return true;
    }
    return preferences.boolForKey(key);
}

} // namespace

PlayerSettings PlayerSettings::load(Preferences& preferences) {
    PlayerSettings settings;
    // A stored 0 reads as the default too: starting muted looks like a broken player.
    const double volume = preferences.doubleForKey(QStringLiteral("volume"));
    // NaN is refused here because clamp would let it through; 1.5 becomes 1.0 and -0.2 becomes
    // 0.0.
    if (volume != 0 && std::isfinite(volume)) {
        settings.volume = static_cast<float>(std::clamp(volume, 0.0, 1.0));
    }
    settings.crossfadeEnabled = switchOrDefault(preferences, QStringLiteral("crossfadeEnabled"));
    settings.gaplessEnabled = switchOrDefault(preferences, QStringLiteral("gaplessPlaybackEnabled"));
    // Unlike the volume, a 0 read here is kept; only an empty result leaves 3.0.
    if (const auto duration = preferences.doubleValue(QStringLiteral("crossfadeDuration"))) {
        settings.crossfadeDuration = *duration;
    }
    if (const auto raw = preferences.stringValue(QStringLiteral("replayGainMode"))) {
        settings.replayGainMode = replayGainModeFromRaw(*raw).value_or(ReplayGainMode::off);
    }
    return settings;
}
