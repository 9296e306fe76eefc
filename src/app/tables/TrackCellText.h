#pragma once

#include "app/tables/TrackTableColumn.h"
#include "shared/Formatting.h"

#include <QString>

// What the track table's cells show; the sort compares the same values. For a Track or a CompactTrack,
// which name the drawn fields alike.
namespace TrackCellText {

inline const QString hiResBadge = QStringLiteral(" Hi-Res ");

// The album artist, else the track artist, else "Unknown Artist".
template <class Row> QString displayArtist(const Row& track) {
    if (track.albumArtistName) {
        return *track.albumArtistName;
    }
    if (track.artistName) {
        return *track.artistName;
    }
    return QStringLiteral("Unknown Artist");
}

// The album title, else "Unknown Album".
template <class Row> QString album(const Row& track) {
    return track.albumTitle.value_or(QStringLiteral("Unknown Album"));
}

// The text of a cell; the rating column has none (it is painted).
template <class Row> QString text(const Row& track, TrackTableColumn column) {
    switch (column) {
    case TrackTableColumn::trackNumber:
        return track.trackNumber ? QString::number(*track.trackNumber) : QString();
    case TrackTableColumn::title:
        return track.title;
    case TrackTableColumn::artist:
        return displayArtist(track);
    case TrackTableColumn::album:
        return album(track);
    case TrackTableColumn::year:
        return track.year ? QString::number(*track.year) : QString();
    case TrackTableColumn::duration:
        return formatDuration(track.duration);
    case TrackTableColumn::rating:
        return {};
    }
    return {};
}

} // namespace TrackCellText
