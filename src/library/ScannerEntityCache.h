#pragma once

#include "database/DatabaseManager.h"
#include "database/EntityCacheProvider.h"

#include <QHash>

#include <mutex>

// The scanner's name-to-id maps, lent to its TrackDAO. Filled at the start of a scan that found a
// change and emptied at its end, so outside scans every look-up misses and TrackDAO asks the tables.
class ScannerEntityCache : public EntityCacheProvider {
public:
    std::optional<std::int64_t> cachedArtistId(const QString& name) override { return find(artists_, name); }
    void cacheArtistId(const QString& name, std::int64_t id) override { store(artists_, name, id); }
    std::optional<std::int64_t> cachedGenreId(const QString& name) override { return find(genres_, name); }
    void cacheGenreId(const QString& name, std::int64_t id) override { store(genres_, name, id); }
    std::optional<std::int64_t> cachedComposerId(const QString& name) override {
        return find(composers_, name);
    }
    void cacheComposerId(const QString& name, std::int64_t id) override { store(composers_, name, id); }
    std::optional<std::int64_t> cachedAlbumId(const QString& key) override { return find(albums_, key); }
    void cacheAlbumId(const QString& key, std::int64_t id) override { store(albums_, key, id); }

    // Reads the four tables; called from the scan queue (the queries wait on the database queue).
    void fill(DatabaseManager& db);
    void clear();

private:
    using Map = QHash<QString, std::int64_t>;
    std::optional<std::int64_t> find(const Map& map, const QString& key);
    void store(Map& map, const QString& key, std::int64_t id);

    std::mutex cacheLock_; // never held while waiting on the database queue
    Map artists_;
    Map genres_;
    Map composers_;
    Map albums_;
};
