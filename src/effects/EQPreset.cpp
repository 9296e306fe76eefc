/*
 * Holds the built-in equaliser curves and turns lists of presets into JSON and back. The built-in
 * table is created on first use, and both flat() and find() read from it. find() searches that
 * table before the caller's own list and hands back a copy. encodeList() and decodeList() form a
 * pair: the reader demands the four keys the writer emits, and gives up the whole list at the
 * first entry that does not fit.
 */
#include "effects/EQPreset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
EQPreset builtIn(const char* id, const char* name, QList<float> gains) {
    return EQPreset{QString::fromLatin1(id), QString::fromLatin1(name), std::move(gains), true};
}
} // namespace

const std::vector<EQPreset>& EQPreset::builtInPresets() {
    // Created on the first call and shared afterwards, so callers may hold on to references into
    // it. Every row has ten gains, one per band; a new row needs the same count and an id that no
    // other row uses.
    static const std::vector<EQPreset> presets{
        builtIn("flat", "Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        builtIn("bass_boost", "Bass Boost", {8, 6, 4, 2, 0, 0, 0, 0, 0, 0}),
        builtIn("bass_reducer", "Bass Reducer", {-8, -6, -4, -2, 0, 0, 0, 0, 0, 0}),
        builtIn("treble_boost", "Treble Boost", {0, 0, 0, 0, 0, 0, 2, 4, 6, 8}),
        builtIn("treble_reducer", "Treble Reducer", {0, 0, 0, 0, 0, 0, -2, -4, -6, -8}),
        builtIn("rock", "Rock", {5, 3, -1, -3, -1, 2, 4, 5, 5, 4}),
        builtIn("pop", "Pop", {-2, -1, 0, 2, 4, 4, 2, 0, -1, -2}),
        builtIn("jazz", "Jazz", {4, 3, 1, 2, -2, -2, 0, 1, 3, 4}),
        builtIn("classical", "Classical", {5, 4, 3, 2, -1, -1, 0, 2, 3, 4}),
        builtIn("electronic", "Electronic", {5, 4, 1, 0, -2, 2, 1, 3, 4, 5}),
        builtIn("hip_hop", "Hip Hop", {6, 5, 3, 1, -1, -1, 1, 0, 2, 3}),
        builtIn("acoustic", "Acoustic", {4, 3, 1, 0, 1, 1, 2, 3, 3, 2}),
        builtIn("vocal_boost", "Vocal Boost", {-2, -1, 0, 2, 5, 5, 3, 1, 0, -1}),
        builtIn("loudness", "Loudness", {6, 4, 0, 0, -2, 0, -1, -5, 5, 1}),
    };
    return presets;
}

const EQPreset& EQPreset::flat() {
    // Depends on the flat curve being the first row of the table, so new presets go after it.
    return builtInPresets().front();
}

std::optional<EQPreset> EQPreset::find(const QString& id, const std::vector<EQPreset>& custom) {
    for (const auto* list : {&builtInPresets(), &custom}) {
        for (const EQPreset& preset : *list) {
            if (preset.id == id) {
                // The first match wins: a custom preset that carries a built-in id such as "rock"
                // is hidden by the built-in one.
                return preset;
            }
        }
    }
    return std::nullopt;
}

QByteArray EQPreset::encodeList(const std::vector<EQPreset>& presets) {
    QJsonArray array;
    for (const EQPreset& preset : presets) {
        QJsonArray gains;
        for (float g : preset.gains) {
            // Widening a float to double is exact, so the cast back in decodeList() gives the same
            // gain.
            gains.append(double(g));
        }
        array.append(QJsonObject{{QStringLiteral("id"), preset.id},
                                 {QStringLiteral("name"), preset.name},
                                 {QStringLiteral("gains"), gains},
                                 {QStringLiteral("isBuiltIn"), preset.isBuiltIn}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<EQPreset>> EQPreset::decodeList(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty input is a parse error and gives none, while "[]" is a valid list and gives an empty
    // vector.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<EQPreset> out;
    for (const QJsonValue& item : document.array()) {
        // For an item that is no object this yields an empty one, so the lookups below are
        // harmless and the type check rejects the item.
        const QJsonObject o = item.toObject();
        const QJsonValue id = o.value(QStringLiteral("id"));
        const QJsonValue name = o.value(QStringLiteral("name"));
        const QJsonValue gains = o.value(QStringLiteral("gains"));
        const QJsonValue isBuiltIn = o.value(QStringLiteral("isBuiltIn"));
        // Qt reads a number as false and a number as "": every type is checked here instead.
        if (!item.isObject() || !id.isString() || !name.isString() || !gains.isArray() ||
            !isBuiltIn.isBool()) {
            return std::nullopt;
        }
        EQPreset preset{id.toString(), name.toString(), {}, isBuiltIn.toBool()};
        for (const QJsonValue& g : gains.toArray()) {
            // One gain of another type, such as "3" in quotes, rejects the whole list, not just
            // this preset.
            if (!g.isDouble()) {
                return std::nullopt;
            }
            preset.gains.append(static_cast<float>(g.toDouble()));
        }
        out.push_back(std::move(preset));
    }
    return out;
}
