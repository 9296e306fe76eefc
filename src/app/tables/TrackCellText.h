#pragma once

#include "app/tables/TrackTableColumn.h"
#include "models/DrawnFields.h"
#include "shared/Formatting.h"

#include <QString>

// What the track table's cells show; the sort compares the same values. For a Track or a CompactTrack,
// whose drawn fields DrawnFields reads alike.
namespace TrackCellText {

inline const QString hiResBadge = QStringLiteral(" Hi-Res ");

// The album artist, else the track artist, else "Unknown Artist".
template <class Row> QString displayArtist(const Row& track) {
    if (const QString* name = DrawnFields::albumArtistName(track)) {
        return *name;
    }
    if (const QString* name = DrawnFields::artistName(track)) {
        return *name;
    }
    return QStringLiteral("Unknown Artist");
}

// The album title, else "Unknown Album".
template <class Row> QString album(const Row& track) {
    const QString* title = DrawnFields::albumTitle(track);
    return title ? *title : QStringLiteral("Unknown Album");
}

inline QString numberText(std::optional<std::int64_t> number) {
    return number ? QString::number(*number) : QString();
}

// The text of a cell; the rating column has none (it is painted).
template <class Row> QString text(const Row& track, TrackTableColumn column) {
    switch (column) {
    case TrackTableColumn::trackNumber:
        return numberText(DrawnFields::trackNumber(track));
    case TrackTableColumn::title:
        return track.title;
    case TrackTableColumn::artist:
        return displayArtist(track);
    case TrackTableColumn::album:
        return album(track);
    case TrackTableColumn::year:
        return numberText(DrawnFields::year(track));
    case TrackTableColumn::duration:
        return formatDuration(track.duration);
    case TrackTableColumn::rating:
        return {};
    }
    return {};
}

} // namespace TrackCellText
