/*
 * Builds playlists, stations, albums and artists from an id and a name, so a test can hand one to
 * navigation without storing it first; whatever is not passed keeps the default the model gives
 * it.
 */
#pragma once

#include "models/Album.h"
#include "models/Artist.h"
#include "models/Playlist.h"
#include "playback/RadioStation.h"

#include <QStringList>

// The carried values of navigation: only the fields the window reads are set.
namespace ModelValues {

inline Playlist playlist(std::int64_t id, const QString& name, std::int64_t tracks = 0) {
    Playlist p;
    p.id = id;
    p.name = name;
    p.trackCount = tracks;
    return p;
}

inline RadioStation station(const QString& id, const QString& name, QStringList keywords = {}) {
    RadioStation s;
    s.id = id;
    s.name = name;
    // Moved out of the by-value parameter, so a temporary list costs no copy.
    s.keywords = std::move(keywords);
    return s;
}

inline Album album(std::int64_t id, const QString& title) {
    Album a;
    a.id = id;
    a.title = title;
    return a;
}

inline Artist artist(std::int64_t id, const QString& name) {
    Artist a;
    a.id = id;
    a.name = name;
    return a;
}

} // namespace ModelValues
