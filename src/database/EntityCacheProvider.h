#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Name-to-row-id maps that the library scan lends TrackDAO, so a bulk import resolves artists, genres,
// composers and albums from memory. An implementation answers every call under one lock of its own,
// held only for that call. Only real row ids (> 0) are ever stored.
class EntityCacheProvider {
public:
    virtual ~EntityCacheProvider() = default;

    virtual std::optional<std::int64_t> cachedArtistId(const QString& name) = 0;
    virtual void cacheArtistId(const QString& name, std::int64_t id) = 0;
    virtual std::optional<std::int64_t> cachedGenreId(const QString& name) = 0;
    virtual void cacheGenreId(const QString& name, std::int64_t id) = 0;
    virtual std::optional<std::int64_t> cachedComposerId(const QString& name) = 0;
    virtual void cacheComposerId(const QString& name, std::int64_t id) = 0;
    // The album key: title, "|", and the album artist's row id or -1 ("Blue|7", "Blue|-1").
    virtual std::optional<std::int64_t> cachedAlbumId(const QString& key) = 0;
    virtual void cacheAlbumId(const QString& key, std::int64_t id) = 0;

    static QString albumKey(const QString& title, std::optional<std::int64_t> artistId) {
        return title + QLatin1Char('|') + QString::number(artistId.value_or(-1));
    }
};
