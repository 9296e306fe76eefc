#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// One equaliser curve with a name; built-in ones have short ids, the user's "custom_<UUID>".
struct EQPreset {
    QString id;
    QString name;
    QList<float> gains; // dB, band 0 (32 Hz) first
    bool isBuiltIn = false;

    bool operator==(const EQPreset&) const = default;

    static const std::vector<EQPreset>& builtInPresets();
    static const EQPreset& flat();
    // Built-ins first, then `custom`; none when no preset has the id.
    static std::optional<EQPreset> find(const QString& id, const std::vector<EQPreset>& custom);

    // The stored list: a compact JSON array of {"id","name","gains","isBuiltIn"} objects. Reading
    // is strict: any object with a key missing or of another type makes the whole list unreadable.
    static QByteArray encodeList(const std::vector<EQPreset>& presets);
    static std::optional<std::vector<EQPreset>> decodeList(const QByteArray& json);
};
