#pragma once

#include "models/Album.h"
#include "views/browse/LoadedTrackTable.h"

// The album's tracks in disc and track order, under the album page's header. Reloads on a
// finished scan, on saved tag edits and on any favourite change.
class AlbumSongsView : public LoadedTrackTable {
    Q_OBJECT
public:
    AlbumSongsView(const AppServices& services, const Album& album, QWidget* parent = nullptr);

protected:
    QList<Track> readTracks() override;

private:
    std::int64_t albumId_;
};
