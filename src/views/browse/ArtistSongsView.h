#pragma once

#include "models/Artist.h"
#include "views/browse/LoadedTrackTable.h"

// Every track of the artist, newest year first, on the artist page. Reloads on a finished scan and
// on any favourite change; a saved tag edit shows once the list is read again.
class ArtistSongsView : public LoadedTrackTable {
    Q_OBJECT
public:
    static constexpr int minimumTableHeight = 300;

    ArtistSongsView(const AppServices& services, const Artist& artist, QWidget* parent = nullptr);

protected:
    QList<Track> readTracks() override;

private:
    std::int64_t artistId_;
};
