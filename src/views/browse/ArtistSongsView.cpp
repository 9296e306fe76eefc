/*
 * Supplies a track table with one artist's tracks: the constructor names the notifications for the
 * base class and keeps only the artist's id, by which readTracks() queries, giving an empty list
 * without a database.
 */
#include "views/browse/ArtistSongsView.h"

#include "database/TrackDAO.h"
#include "shared/Notifications.h"

ArtistSongsView::ArtistSongsView(const AppServices& services, const Artist& artist, QWidget* parent)
    : LoadedTrackTable(services, {Notifications::libraryDidUpdate, Notifications::trackFavoriteChanged}, parent),
      artistId_(artist.id) {
    setObjectName(QStringLiteral("ArtistSongsView"));
    setMinimumHeight(minimumTableHeight);
}

QList<Track> ArtistSongsView::readTracks() {
    if (!services().database) {
        return {};
    }
    return TrackDAO(*services().database).getTracksByArtist(artistId_);
}
