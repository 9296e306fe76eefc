#pragma once

#include "models/Track.h"

#include <QList>
#include <QString>

// An artist's tracks with their totals, as the artist views read them.
struct ArtistTracksInfo {
    QList<Track> tracks;
    double totalDuration = 0; // seconds, the sum of the tracks' durations in list order
    QString formattedDuration;
    qsizetype trackCount = 0;
};
