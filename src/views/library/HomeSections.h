#pragma once

#include "models/Album.h"
#include "models/Track.h"

#include <QList>

#include <functional>
#include <optional>

class DatabaseManager;

// The home page's three rows of albums, read together off the main thread.
struct HomeSections {
    QList<Album> recent;         // "New Albums"
    QList<Album> recentlyPlayed; // "Jump back in"
    QList<Album> mostPlayed;     // "Frequently Played"

    bool isEmpty() const { return recent.isEmpty() && recentlyPlayed.isEmpty() && mostPlayed.isEmpty(); }

    // Any thread but the database queue's.
    static HomeSections fetch(DatabaseManager& db);

    // At most `maximum` distinct albums of the ranked tracks, in the rank of each album's best-placed
    // track; tracks without an album are passed over, and ids `readAlbum` does not find are dropped.
    static QList<Album> uniqueAlbums(const QList<Track>& tracks, int maximum,
                                     const std::function<std::optional<Album>(std::int64_t)>& readAlbum);
};
