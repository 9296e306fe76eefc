/*
 * Holds four name-to-id maps behind one lock. fill() replaces their contents from the tables,
 * find() and store() serve the single look-ups and additions during a scan, and clear() empties
 * them again. Ids that are zero or negative are kept out on both ways in, so a hit carries a
 * positive id.
 */
#include "library/ScannerEntityCache.h"

namespace {

// Read straight from the statements: a rescan's fill reads every artist and album.
QHash<QString, std::int64_t> namesById(DatabaseManager& db, const QString& table) {
    QHash<QString, std::int64_t> map;
    (void)db.forEachRowOnQueue(QStringLiteral("SELECT id, name FROM %1").arg(table), {},
                               [&map](const SqliteStatement& row) {
                                   const auto id = row.integerAt(0);
                                   const auto name = row.textAt(1);
                                   // Rows with a null id or name are skipped. insert() replaces an
                                   // earlier value, so if two rows share a name, the one read
                                   // later wins.
                                   if (id && name && *id > 0) {
                                       map.insert(*name, *id);
                                   }
                                   return true;
                               });
    return map;
}

} // namespace

void ScannerEntityCache::fill(DatabaseManager& db) {
    // Read first, then swap in under the lock: the lock is never held while waiting on the queue.
    Map artists, genres, composers, albums;
    db.perform([&] {
        artists = namesById(db, QStringLiteral("artists"));
        genres = namesById(db, QStringLiteral("genres"));
        composers = namesById(db, QStringLiteral("composers"));
        (void)db.forEachRowOnQueue(QStringLiteral("SELECT id, title, artist_id FROM albums"), {},
                                   [&albums](const SqliteStatement& row) {
                                       const auto id = row.integerAt(0);
                                       const auto title = row.textAt(1);
                                       if (id && title && *id > 0) {
                                           // The artist id goes into the key still optional, so
                                           // albums without an artist are cached too, and equal
                                           // titles by different artists are meant to stay apart.
                                           albums.insert(albumKey(*title, row.integerAt(2)), *id);
                                       }
                                       return true;
                                   });
    });
    std::lock_guard guard(cacheLock_);
    artists_ = std::move(artists);
    genres_ = std::move(genres);
    composers_ = std::move(composers);
    albums_ = std::move(albums);
}

void ScannerEntityCache::clear() {
    std::lock_guard guard(cacheLock_);
    artists_.clear();
    genres_.clear();
    composers_.clear();
    albums_.clear();
}

// A miss is nullopt rather than 0. The id is copied out while the lock is held, so a later fill()
// or clear() cannot affect the result.
std::optional<std::int64_t> ScannerEntityCache::find(const Map& map, const QString& key) {
    std::lock_guard guard(cacheLock_);
    const auto found = map.constFind(key);
    if (found == map.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void ScannerEntityCache::store(Map& map, const QString& key, std::int64_t id) {
    if (id <= 0) {
        return;
    }
    std::lock_guard guard(cacheLock_);
    map.insert(key, id);
}
