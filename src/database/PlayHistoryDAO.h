#pragma once

#include "database/DatabaseManager.h"
#include "models/Track.h"

#include <QDateTime>
#include <QList>

#include <cstdint>
#include <optional>

// The play_history table: one row per started track, completed once it counts as played through.
// Both lists count every row, finished or not. Writes do nothing for track ids <= 0 (outside files).
class PlayHistoryDAO {
public:
    explicit PlayHistoryDAO(DatabaseManager& db = DatabaseManager::shared());

    // Each track once, the most recently played first.
    QList<Track> getRecentlyPlayedTracks(std::int64_t limit);
    // By number of history rows (as playCount), ties most recently played first.
    QList<Track> getMostPlayedTracks(std::int64_t limit);

    // Opens a row for a track that started at the given time; its id, or nothing (outside file, failure).
    std::optional<std::int64_t> recordPlayStart(std::int64_t trackId, const QDateTime& playedAt);
    Status markCompleted(std::int64_t historyId);

private:
    DatabaseManager& db_;
};
