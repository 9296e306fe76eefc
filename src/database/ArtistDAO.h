#pragma once

#include "database/DatabaseManager.h"
#include "models/Artist.h"

#include <QList>

#include <cstdint>
#include <optional>

// Reads the artists table. Artist rows are created by TrackDAO, recounted and pruned by the scan.
class ArtistDAO {
public:
    explicit ArtistDAO(DatabaseManager& db = DatabaseManager::shared());

    QList<Artist> getAllArtists(std::optional<std::int64_t> limit = std::nullopt, std::int64_t offset = 0);
    QList<Artist> getArtistsPage(std::int64_t limit, std::int64_t offset);
    std::optional<Artist> getArtist(std::int64_t id);
    // The artist of exactly this name (names are unique), letter case and all.
    std::optional<Artist> getArtistByName(const QString& name);
    // Names containing the text (ASCII case-insensitive; % and _ are wildcards).
    QList<Artist> searchArtists(const QString& query, std::int64_t limit);

    static std::optional<Artist> artistFromRow(const DatabaseRow& row);

private:
    QList<Artist> select(const QString& sql, const DatabaseParams& params = {});

    DatabaseManager& db_;
};
