#include "database/PlayHistoryDAO.h"

#include "database/DatabaseTime.h"
#include "database/TrackDAO.h"

PlayHistoryDAO::PlayHistoryDAO(DatabaseManager& db) : db_(db) {}

QList<Track> PlayHistoryDAO::getRecentlyPlayedTracks(std::int64_t limit) {
    return TrackDAO::tracksFromRows(db_.perform([&] {
        return db_.queryOnQueue(QStringLiteral("SELECT t.* FROM tracks t\n"
                                               "INNER JOIN (\n"
                                               "    SELECT track_id, MAX(played_at) as last_played\n"
                                               "    FROM play_history\n"
                                               "    GROUP BY track_id\n"
                                               ") ph ON t.id = ph.track_id\n"
                                               "ORDER BY ph.last_played DESC\n"
                                               "LIMIT ?"),
                                {limit});
    }));
}

QList<Track> PlayHistoryDAO::getMostPlayedTracks(std::int64_t limit) {
    // The plays are counted per track from the history alone and only the first `limit` tracks are
    // read: joining first walked every row of tracks, even with no history at all. A history row whose
    // track is gone (a file written with foreign keys off) counts for nothing, as in a join. The count
    // is named play_count and comes after t.*, so it is the value the row keeps.
    return TrackDAO::tracksFromRows(db_.perform([&] {
        return db_.queryOnQueue(
            QStringLiteral("SELECT t.*, plays.play_count AS play_count\n"
                           "FROM (SELECT ph.track_id AS track_id, COUNT(ph.id) AS play_count,\n"
                           "             MAX(ph.played_at) AS last_played_at\n"
                           "      FROM play_history ph\n"
                           "      GROUP BY ph.track_id\n"
                           "      HAVING EXISTS (SELECT 1 FROM tracks WHERE tracks.id = ph.track_id)\n"
                           "      ORDER BY play_count DESC, last_played_at DESC\n"
                           "      LIMIT ?) plays\n"
                           "INNER JOIN tracks t ON t.id = plays.track_id\n"
                           "ORDER BY plays.play_count DESC, plays.last_played_at DESC"),
            {limit});
    }));
}

std::optional<std::int64_t> PlayHistoryDAO::recordPlayStart(std::int64_t trackId, const QDateTime& playedAt) {
    if (trackId <= 0) {
        return std::nullopt;
    }
    const std::int64_t id = db_.perform([&] {
        return db_.insertOnQueue(QStringLiteral("INSERT INTO play_history (track_id, played_at, completed)\n"
                                                "VALUES (?, ?, 0)"),
                                 {trackId, DatabaseTime::seconds(playedAt)});
    });
    return id > 0 ? std::optional(id) : std::nullopt;
}

Status PlayHistoryDAO::markCompleted(std::int64_t historyId) {
    if (historyId <= 0) {
        return Status::failure(QStringLiteral("no play history row"));
    }
    return db_.perform([&] {
        return db_.executeOnQueue(QStringLiteral("UPDATE play_history SET completed = 1 WHERE id = ?"),
                                  {historyId});
    });
}
