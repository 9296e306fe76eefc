/*
 * Lists the replay gain modes and converts them to and from text, with one function as the sole
 * source of the words.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

enum class ReplayGainMode { off, track, album };

// Reading a text walks this list, so a new mode left out here could be written but not read back.
inline constexpr std::array<ReplayGainMode, 3> allReplayGainModes = {
    ReplayGainMode::off, ReplayGainMode::track, ReplayGainMode::album};

// Stored under "replayGainMode" as this text.
inline QString rawValue(ReplayGainMode mode) {
    switch (mode) {
    case ReplayGainMode::track:
        return QStringLiteral("track");
    case ReplayGainMode::album:
        return QStringLiteral("album");
    case ReplayGainMode::off:
        break;
    }
    return QStringLiteral("off");
}

// Exact match only: "Track" is not a mode.
inline std::optional<ReplayGainMode> replayGainModeFromRaw(const QString& raw) {
    for (ReplayGainMode mode : allReplayGainModes) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}
