#pragma once

#include "database/DatabaseManager.h"
#include "models/PendingScrobble.h"

#include <QList>

#include <cstdint>
#include <optional>

// Reads the queue of plays whose Last.fm report failed, oldest play first.
class LastFMScrobbleDAO {
public:
    explicit LastFMScrobbleDAO(DatabaseManager& db = DatabaseManager::shared());

    QList<PendingScrobble> getPendingScrobbles(std::int64_t limit);
    static std::optional<PendingScrobble> scrobbleFromRow(const DatabaseRow& row);

private:
    DatabaseManager& db_;
};
