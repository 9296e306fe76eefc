#pragma once

#include "database/DatabaseManager.h"
#include "models/AlbumStats.h"
#include "models/ArtistStats.h"
#include "models/DailyPlayCount.h"
#include "models/GenreStats.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

// The figures of one statistics period that come from the played tracks' rows.
struct PlaySummary {
    double totalListeningTime = 0; // seconds: each completed play counts its track's full length
    QList<ArtistStats> topArtists;
    QList<AlbumStats> topAlbums;
    QList<GenreStats> topGenres;
};

// Listening statistics over completed plays, optionally since a start time (inclusive).
class StatsDAO {
public:
    explicit StatsDAO(DatabaseManager& db = DatabaseManager::shared());

    std::int64_t getTotalTrackCount();
    // The full durations of the completed plays' tracks, in seconds.
    double getTotalListeningTime(const std::optional<QDateTime>& since = std::nullopt);
    std::int64_t getTracksPlayedCount(const std::optional<QDateTime>& since = std::nullopt);
    // Grouped by the track's artist name text (letter case counts).
    QList<ArtistStats> getTopArtists(const std::optional<QDateTime>& since, std::int64_t limit);
    QList<AlbumStats> getTopAlbums(const std::optional<QDateTime>& since, std::int64_t limit);
    QList<GenreStats> getTopGenres(const std::optional<QDateTime>& since, std::int64_t limit);
    // The listening time and the three top lists (each at most `limit` long, most played first, ties
    // by name) from one read of the played tracks: what the statistics page shows at once.
    PlaySummary getPlaySummary(const std::optional<QDateTime>& since, std::int64_t limit);
    // Local calendar days with at least one completed play, oldest first.
    QList<DailyPlayCount> getDailyPlayCounts(const QDateTime& since);

private:
    // When at least one in this many of the table's ids was played, the whole table is read.
    static constexpr std::int64_t kScanShare = 8;
    // Seconds from 1970 past which no play is counted on a day (about the year 33,000).
    static constexpr double kLatestSeconds = 1e12;

    DatabaseRows run(const QString& sql, const DatabaseParams& params);
    QHash<std::int64_t, std::int64_t> playsPerTrack(const std::optional<QDateTime>& since);
    void forEachPlayedTrack(const QHash<std::int64_t, std::int64_t>& plays,
                            const std::function<void(const SqliteStatement&, std::int64_t)>& visit);

    DatabaseManager& db_;
};
