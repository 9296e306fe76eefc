/*
 * Turns console levels into text and back, the way back comparing against rawValue() so that the
 * two directions agree.
 */
#include "scripting/ConsoleEntry.h"

QString ConsoleEntry::rawValue(Level level) {
    switch (level) {
    case Level::log: return QStringLiteral("log");
    case Level::warn: return QStringLiteral("warn");
    case Level::error: return QStringLiteral("error");
    }
    return {};
}

std::optional<ConsoleEntry::Level> ConsoleEntry::levelFromRawValue(const QString& raw) {
    // A level left out of this list could be written but not read back.
    for (Level level : {Level::log, Level::warn, Level::error}) {
        if (raw == rawValue(level)) return level;
    }
    return std::nullopt;
}
