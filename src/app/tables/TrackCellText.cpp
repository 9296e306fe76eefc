#include "app/tables/TrackCellText.h"

#include "shared/Formatting.h"

namespace TrackCellText {

QString displayArtist(const Track& track) {
    // The fallback goes by presence alone, so a name that is present but empty is returned as it
    // is.
    if (track.albumArtistName) {
        return *track.albumArtistName;
    }
    if (track.artistName) {
        return *track.artistName;
    }
    return QStringLiteral("Unknown Artist");
}

QString album(const Track& track) {
    return track.albumTitle.value_or(QStringLiteral("Unknown Album"));
}

QString text(const Track& track, TrackTableColumn column) {
    switch (column) {
    case TrackTableColumn::trackNumber:
        // A missing number leaves the cell empty, while a stored 0 shows as "0".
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
