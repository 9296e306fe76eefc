#pragma once

#include "scripting/ScriptStatus.h"

#include <QString>
#include <QUuid>

#include <optional>

// One script file of the Scripts folder, as its header comment describes it. The id comes from the
// file's path, so it stays the same across reloads and launches while the file keeps its path.
struct ScriptMetadata {
    QUuid id;
    QString filePath;
    QString name;
    QString description;
    QString author;
    std::optional<QString> event;
    std::optional<QString> shortcut;
    bool isEnabled = true;
    ScriptStatus status = ScriptStatus::idle();

    // Reads the file and its header; nothing when it cannot be read as UTF-8 text. Any thread.
    static std::optional<ScriptMetadata> parse(const QString& filePath);
    // The first 16 bytes of the SHA-256 of the path's UTF-8 bytes, unchanged.
    static QUuid idForPath(const QString& filePath);
    // The whole file as UTF-8 text; nothing when it cannot be read or is not valid UTF-8.
    static std::optional<QString> readText(const QString& filePath);

    friend bool operator==(const ScriptMetadata&, const ScriptMetadata&) = default;
};
