/*
 * Reads the home page's three album rows in one call, turning ranked plays into albums by
 * collecting distinct album ids first and looking each one up once.
 */
#include "views/library/HomeSections.h"

#include "database/AlbumDAO.h"
#include "database/PlayHistoryDAO.h"

#include <QSet>

QList<Album> HomeSections::uniqueAlbums(const QList<Track>& tracks, int maximum,
                                        const std::function<std::optional<Album>(std::int64_t)>& readAlbum) {
    QList<std::int64_t> ids;
    QSet<std::int64_t> taken;
    for (const Track& track : tracks) {
        // The limit counts ids before the lookup, so an album that is not found shortens the row
        // instead of making room for the next one.
        if (ids.size() >= maximum) {
            break;
        }
        if (track.albumId && !taken.contains(*track.albumId)) {
            taken.insert(*track.albumId);
            ids << *track.albumId;
        }
    }
    QList<Album> albums;
    for (std::int64_t id : ids) {
        if (std::optional<Album> album = readAlbum(id)) {
            albums << *album;
        }
    }
    return albums;
}

HomeSections HomeSections::fetch(DatabaseManager& db) {
    AlbumDAO albums(db);
    PlayHistoryDAO history(db);
    const auto readAlbum = [&albums](std::int64_t id) { return albums.getAlbum(id); };
    HomeSections sections;
    sections.recent = albums.getRecentlyAddedAlbums(5);
    // More tracks are read than albums wanted, since several may share an album: 40 tracks from 6
    // albums give 6 tiles, not 10.
    sections.recentlyPlayed = uniqueAlbums(history.getRecentlyPlayedTracks(40), 10, readAlbum);
    sections.mostPlayed = uniqueAlbums(history.getMostPlayedTracks(20), 5, readAlbum);
    return sections;
}
