#pragma once

#include "models/Track.h"
#include "shared/Formatting.h"

#include <QList>
#include <QString>

// An artist's tracks with their total running time, as the artist views show and play them.
struct ArtistTracksInfo {
    QList<Track> tracks;
    double totalDuration = 0; // seconds
    QString formattedDuration;
    int trackCount = 0;

    static ArtistTracksInfo from(const QList<Track>& tracks) {
        ArtistTracksInfo info;
        info.tracks = tracks;
        for (const Track& track : tracks) {
            info.totalDuration += track.duration;
        }
        info.formattedDuration = formatDuration(info.totalDuration);
        info.trackCount = int(tracks.size());
        return info;
    }
};
