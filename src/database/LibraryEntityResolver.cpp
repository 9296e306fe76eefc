/*
 * Turns the artist, genre, composer and album data of a track into row ids, creating the rows that
 * are not there yet. The three name look-ups share named(), which takes its SQL from tableFor();
 * album() follows the same path of cache, select and insert with statements of its own. The cache
 * is held weakly, so once its owner lets it go the calls work from the database alone. The
 * database is reached only through the OnQueue calls, so callers must already be on its queue.
 */
#include "database/LibraryEntityResolver.h"

#include "database/DatabaseManager.h"
#include "database/DatabaseTime.h"
#include "shared/Formatting.h"

namespace {

struct NamedTable {
    QString select;
    QString insert;
    bool withSortName;
};

// The rows stand in the order of LibraryEntityResolver::Kind, which named() casts to the index:
// artist 0, genre 1, composer 2. A new kind needs its row at the matching place.
const NamedTable& tableFor(int kind) {
    static const NamedTable tables[] = {
        {QStringLiteral("SELECT id FROM artists WHERE name = ?"),
         QStringLiteral("INSERT INTO artists (name, name_sort)\nVALUES (?, ?) ON CONFLICT(name) DO NOTHING"), true},
        {QStringLiteral("SELECT id FROM genres WHERE name = ?"),
         QStringLiteral("INSERT INTO genres (name) VALUES (?) ON CONFLICT(name) DO NOTHING"), false},
        {QStringLiteral("SELECT id FROM composers WHERE name = ?"),
         QStringLiteral("INSERT INTO composers (name) VALUES (?) ON CONFLICT(name) DO NOTHING"), false}};
    return tables[kind];
}

} // namespace

LibraryEntityResolver::LibraryEntityResolver(DatabaseManager& db, std::weak_ptr<EntityCacheProvider> cache)
    : db_(db), cache_(std::move(cache)) {}

std::optional<std::int64_t> LibraryEntityResolver::artist(const QString& name) { return named(Kind::artist, name); }

std::optional<std::int64_t> LibraryEntityResolver::genre(const QString& name) { return named(Kind::genre, name); }

std::optional<std::int64_t> LibraryEntityResolver::composer(const QString& name) {
    return named(Kind::composer, name);
}

std::optional<std::int64_t> LibraryEntityResolver::selectId(const QString& sql, const DatabaseParams& params) {
    const DatabaseRows rows = db_.queryOnQueue(sql, params);
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const auto id = rows.first().value(QStringLiteral("id")).integer();
    // An id of 0 or less counts as no row, so an id handed on is at least 1.
    return id && *id > 0 ? id : std::nullopt;
}

std::optional<std::int64_t> LibraryEntityResolver::named(Kind kind, const QString& name) {
    // Holding the shared pointer keeps the cache alive until the id has been stored in it; an
    // empty one means working without a cache.
    const std::shared_ptr<EntityCacheProvider> cache = cache_.lock();
    if (cache) {
        const auto cached = kind == Kind::artist  ? cache->cachedArtistId(name)
                            : kind == Kind::genre ? cache->cachedGenreId(name)
                                                  : cache->cachedComposerId(name);
        if (cached) {
            return cached;
        }
    }
    const NamedTable& table = tableFor(static_cast<int>(kind));
    std::optional<std::int64_t> id = selectId(table.select, {name});
    if (!id) {
        // The values must match the placeholders of the statement: two for artists, which also
        // store a sort name, one for genres and composers.
        const std::int64_t inserted = db_.insertOnQueue(
            table.insert, table.withSortName ? DatabaseParams{name, sortName(name)} : DatabaseParams{name});
        id = inserted > 0 ? std::optional(inserted) : selectId(table.select, {name});
    }
    // A failed look-up is not cached, so the next track with the same name tries the database
    // again.
    if (cache && id) {
        switch (kind) {
        case Kind::artist:
            cache->cacheArtistId(name, *id);
            break;
        case Kind::genre:
            cache->cacheGenreId(name, *id);
            break;
        case Kind::composer:
            cache->cacheComposerId(name, *id);
            break;
        }
    }
    return id;
}

// The cache key and the SELECT use the same pair, title and artist id, and must stay in step. The
// SELECT compares the artist with IS because in SQL NULL = NULL is not true, and albums without an
// artist would never be found again.
std::optional<std::int64_t> LibraryEntityResolver::album(const AlbumFields& fields) {
    const QString key = EntityCacheProvider::albumKey(fields.title, fields.artistId);
    const std::shared_ptr<EntityCacheProvider> cache = cache_.lock();
    if (cache) {
        if (const auto cached = cache->cachedAlbumId(key)) {
            return cached;
        }
    }
    // Look-up and insert run in the same queue block, so no other statement can create the album between.
    std::optional<std::int64_t> id =
        selectId(QStringLiteral("SELECT id FROM albums WHERE title = ? AND artist_id IS ?"),
                 {fields.title, fields.artistId});
    // Year, genre and artist name are written only when the album is created; an album that is
    // found keeps the values it has.
    if (!id) {
        const std::int64_t inserted = db_.insertOnQueue(
            QStringLiteral("INSERT INTO albums (title, title_sort, artist_id, artist_name, year, genre_id, "
                           "genre_name, date_added)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {fields.title, sortName(fields.title), fields.artistId, fields.artistName, fields.year, fields.genreId,
             fields.genreName, DatabaseTime::now()});
        if (inserted > 0) {
            id = inserted;
        }
    }
    if (cache && id) {
        cache->cacheAlbumId(key, *id);
    }
    return id;
}
