/*
 * The player's three states and their text form, convertible both ways.
 */
#pragma once

#include <QString>

#include <optional>

enum class PlaybackState { playing, paused, stopped };

// The raw values travel in playbackStateChanged's "state".
inline QString rawValue(PlaybackState state) {
    switch (state) {
    case PlaybackState::playing:
        return QStringLiteral("playing");
    case PlaybackState::paused:
        return QStringLiteral("paused");
    case PlaybackState::stopped:
        break;
    }
    return QStringLiteral("stopped");
}

// Compares with rawValue's own texts, so case matters and unknown text gives none. A new state
// must join this list too, or its text won't be read back.
inline std::optional<PlaybackState> playbackStateFromRaw(const QString& raw) {
    for (PlaybackState state : {PlaybackState::playing, PlaybackState::paused, PlaybackState::stopped}) {
        if (rawValue(state) == raw) {
            return state;
        }
    }
    return std::nullopt;
}
