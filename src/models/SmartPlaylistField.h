#pragma once

#include "models/SmartPlaylistComparison.h"

#include <QList>
#include <QString>

#include <optional>

// The track column a smart-playlist rule tests; its raw value is the column name of tracks.
enum class SmartPlaylistField {
    title,
    artistName,
    albumTitle,
    genreName,
    year,
    playCount,
    rating,
    duration,
    dateAdded,
    lastPlayed,
    isFavorite
};

// How a field's rule value is read: as text, a number, a number of days, or a flag.
enum class SmartPlaylistFieldKind { text, number, date, flag };

namespace SmartPlaylistFields {
const QList<SmartPlaylistField>& allCases();
QString rawValue(SmartPlaylistField field);
std::optional<SmartPlaylistField> fromRawValue(const QString& raw);
QString displayName(SmartPlaylistField field);
SmartPlaylistFieldKind kind(SmartPlaylistField field);
// The comparisons the editor offers for the field, in display order.
QList<SmartPlaylistComparison> availableComparisons(SmartPlaylistField field);
} // namespace SmartPlaylistFields
