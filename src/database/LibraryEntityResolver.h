#pragma once

#include "database/DatabaseValue.h"
#include "database/EntityCacheProvider.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class DatabaseManager;

// Find-or-create of the rows that tracks link to (artists, genres, composers, albums), through the
// scan's entity cache when one is lent. Runs on the database queue; each find-or-create is a look-up,
// an insert that ignores a name already stored, and a second look-up, so no id is ever 0 and a name
// stored meanwhile is found rather than failing the track.
class LibraryEntityResolver {
public:
    LibraryEntityResolver(DatabaseManager& db, std::weak_ptr<EntityCacheProvider> cache);

    std::optional<std::int64_t> artist(const QString& name);
    std::optional<std::int64_t> genre(const QString& name);
    std::optional<std::int64_t> composer(const QString& name);

    struct AlbumFields {
        QString title;
        std::optional<std::int64_t> artistId;
        std::optional<QString> artistName;
        std::optional<std::int64_t> year;
        std::optional<std::int64_t> genreId;
        std::optional<QString> genreName;
    };
    // One album per exact title and album artist (no artist matches no artist).
    std::optional<std::int64_t> album(const AlbumFields& fields);

private:
    enum class Kind { artist, genre, composer };
    std::optional<std::int64_t> named(Kind kind, const QString& name);
    std::optional<std::int64_t> selectId(const QString& sql, const DatabaseParams& params);

    DatabaseManager& db_;
    std::weak_ptr<EntityCacheProvider> cache_;
};
