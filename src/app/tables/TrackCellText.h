#pragma once

#include "app/tables/TrackTableColumn.h"
#include "models/Track.h"

#include <QString>

// What the track table's cells show; the sort compares the same values.
namespace TrackCellText {

inline const QString hiResBadge = QStringLiteral(" Hi-Res ");

// The album artist, else the track artist, else "Unknown Artist".
QString displayArtist(const Track& track);
// The album title, else "Unknown Album".
QString album(const Track& track);
// The text of a cell; the rating column has none (it is painted).
QString text(const Track& track, TrackTableColumn column);

} // namespace TrackCellText
