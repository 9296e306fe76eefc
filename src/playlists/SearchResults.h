#pragma once

#include "models/Album.h"
#include "models/Artist.h"
#include "models/Track.h"

#include <QList>
#include <QMetaType>

// One search's tracks, albums and artists, each in its search's order (at most 100 of each).
struct SearchResults {
    QList<Track> tracks;
    QList<Album> albums;
    QList<Artist> artists;

    bool isEmpty() const { return tracks.isEmpty() && albums.isEmpty() && artists.isEmpty(); }
};

Q_DECLARE_METATYPE(SearchResults)
