/*
 * Supplies the track table base with the tracks of one album. Only the album's id is kept from the
 * constructor, and each read looks the tracks up by it; without a database the list is empty.
 */
#include "views/browse/AlbumSongsView.h"

#include "database/TrackDAO.h"
#include "shared/Notifications.h"

AlbumSongsView::AlbumSongsView(const AppServices& services, const Album& album, QWidget* parent)
    : LoadedTrackTable(services,
                       {Notifications::libraryDidUpdate, Notifications::trackMetadataChanged,
                        Notifications::trackFavoriteChanged},
                       parent),
      albumId_(album.id) {
    setObjectName(QStringLiteral("AlbumSongsView"));
}

QList<Track> AlbumSongsView::readTracks() {
    if (!services().database) {
        return {};
    }
    return TrackDAO(*services().database).getTracksByAlbum(albumId_);
}
