#include "library/ScannerEntityCache.h"

namespace {

QHash<QString, std::int64_t> namesById(DatabaseManager& db, const QString& table) {
    QHash<QString, std::int64_t> map;
    for (const DatabaseRow& row : db.query(QStringLiteral("SELECT id, name FROM %1").arg(table))) {
        const auto id = row.value(QStringLiteral("id")).integer();
        const auto name = row.value(QStringLiteral("name")).text();
        if (id && name && *id > 0) {
            map.insert(*name, *id);
        }
    }
    return map;
}

} // namespace

void ScannerEntityCache::fill(DatabaseManager& db) {
    // Read first, then swap in under the lock: the lock is never held while waiting on the queue.
    Map artists = namesById(db, QStringLiteral("artists"));
    Map genres = namesById(db, QStringLiteral("genres"));
    Map composers = namesById(db, QStringLiteral("composers"));
    Map albums;
    for (const DatabaseRow& row : db.query(QStringLiteral("SELECT id, title, artist_id FROM albums"))) {
        const auto id = row.value(QStringLiteral("id")).integer();
        const auto title = row.value(QStringLiteral("title")).text();
        if (id && title && *id > 0) {
            albums.insert(albumKey(*title, row.value(QStringLiteral("artist_id")).integer()), *id);
        }
    }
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
