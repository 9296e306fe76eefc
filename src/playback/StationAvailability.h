#pragma once

#include "database/TrackDAO.h"
#include "playback/RadioStation.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

class DatabaseManager;

// Which built-in radio stations have music in the library. One read of the distinct genre names
// replaces a LIKE scan of every track per station; the keywords are matched in memory, off the main
// thread, the way SQLite's LIKE would match them. Results are published on the main thread; a
// refresh overtaken by a newer one is dropped. Make and use it on the main thread.
class StationAvailability : public QObject {
    Q_OBJECT
public:
    explicit StationAvailability(DatabaseManager& db, QObject* parent = nullptr);
    // Waits for a read still running, so it never outlives the database it reads.
    ~StationAvailability() override;

    // Returns at once; stationsChanged follows with the answer of the newest refresh.
    void refresh();
    // In the order of the built-in list.
    const QList<RadioStation>& stations() const { return stations_; }
    std::uint64_t generation() const { return generation_; }

    // The stations for which some genre matches one of the keywords and none of the excluded ones.
    static QList<RadioStation> matchStations(const QList<GenreTrackCount>& genres);
    // The tracks the station would play, as TrackDAO::countTracksByGenres counts them, from the genres' counts.
    static std::int64_t countTracks(const QList<GenreTrackCount>& genres, const RadioStation& station);
    // `LOWER(genre) LIKE '%' || lower(keyword) || '%'`: a substring test with ASCII-only case folding.
    static bool genreContains(const QString& genre, const QString& keyword);

Q_SIGNALS:
    void stationsChanged();

private:
    struct InFlight;

    DatabaseManager& db_;
    std::uint64_t generation_ = 0;
    QList<RadioStation> stations_;
    std::shared_ptr<InFlight> inFlight_;
};
