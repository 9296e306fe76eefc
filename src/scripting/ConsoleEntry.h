#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One line of the script console.
struct ConsoleEntry {
    enum class Level { log, warn, error };

    QUuid id;
    QDateTime timestamp;
    Level level = Level::log;
    QString scriptName;
    QString message;

    static QString rawValue(Level level);
    // Exact and case-sensitive: "warn" is a level, "Warn" is not.
    static std::optional<Level> levelFromRawValue(const QString& raw);
};

using ConsoleLevel = ConsoleEntry::Level;
