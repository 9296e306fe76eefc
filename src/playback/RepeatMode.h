/*
 * Turns repeat modes into lower-case text and back; the two functions must use the same words, or
 * a written mode is not read back.
 */
#pragma once

#include <QString>

#include <optional>

enum class RepeatMode { Off, One, All };

inline QString repeatModeRawValue(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::Off: return QStringLiteral("off");
    case RepeatMode::One: return QStringLiteral("one");
    case RepeatMode::All: return QStringLiteral("all");
    }
    return QStringLiteral("off");
}

/* The match is exact: "One" or an empty text gives no mode, and the caller picks the fallback. */
inline std::optional<RepeatMode> repeatModeFromRawValue(const QString& raw) {
    if (raw == QLatin1String("off")) return RepeatMode::Off;
    if (raw == QLatin1String("one")) return RepeatMode::One;
    if (raw == QLatin1String("all")) return RepeatMode::All;
    return std::nullopt;
}
