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
    // The count is named play_count and comes after t.*, so it is the value the row keeps. The ORDER BY
    // names the count itself: "play_count" there would resolve to the stored column of tracks.
    return TrackDAO::tracksFromRows(db_.perform([&] {
        return db_.queryOnQueue(QStringLiteral("SELECT t.*, COUNT(ph.id) as play_count\n"
                                               "FROM tracks t\n"
                                               "INNER JOIN play_history ph ON t.id = ph.track_id\n"
                                               "GROUP BY t.id\n"
                                               "ORDER BY COUNT(ph.id) DESC, MAX(ph.played_at) DESC\n"
                                               "LIMIT ?"),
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
        return db_.executeOnQueue(QStringLiteral("UPDATE play_history SET completed = 1 WHERE id = ?"), {historyId});
    });
}
