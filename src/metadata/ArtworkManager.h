#pragma once

#include "metadata/ArtworkError.h"
#include "metadata/ArtworkMemoryCache.h"
#include "models/Track.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <variant>

class DatabaseManager;
class DispatchQueue;

// The one source of cover pictures for albums, tracks and artists: memory cache, PNG disk cache
// ("ArtworkCache"), image files beside the music, pictures in the tags, and (albums and artists) the
// web services. Every answer is at most 300 px on its longer side and arrives on the main queue,
// always after the call has returned.
class ArtworkManager {
public:
    using ArtworkResult = std::variant<QImage, ArtworkError>;
    using Completion = std::function<void(const ArtworkResult&)>;

    static ArtworkManager& shared();
    explicit ArtworkManager(DatabaseManager& db);
    virtual ~ArtworkManager();

    virtual void loadAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName, Completion completion);
    virtual void loadTrackArtwork(const Track& track, Completion completion);
    virtual void loadArtistArtwork(const QString& artistName, Completion completion);
    // Drops the album's memory and disk cache entries, so its next load resolves again.
    virtual void invalidateAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName);

    virtual void cacheInMemory(const QImage& image, const QString& key);
    virtual QString diskCacheURL(const QString& key) const;
    virtual std::optional<QImage> loadFromDiskCache(const QString& key) const;
    ArtworkMemoryCache& memoryCache() { return memoryCache_; }
    // Removes the "ArtworkCache" folder and makes it again, empty. Any thread.
    static void clearDiskCache();

    static QString albumCacheKey(const QString& albumTitle, const std::optional<QString>& artistName);
    static QString artistCacheKey(const QString& artistName);
    static QImage scaleToFit(const QImage& image);
    static std::optional<QImage> findFolderImage(const QString& folder);
    // The first decodable picture in the track's tags.
    static std::optional<QImage> embeddedPicture(const Track& track);
    std::optional<QImage> findLocalAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName);

    static constexpr int kSmallImageSize = 300;
    static constexpr int kMemoryCountLimit = 200;
    static constexpr std::int64_t kMemoryCostLimit = 100 * 1024 * 1024;

protected:
    // The online legs; without web sources they find nothing.
    virtual void fetchOnlineAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName,
                                         const QString& key, Completion completion);
    virtual void fetchOnlineArtistArtwork(const QString& artistName, const QString& key, Completion completion);
    void finishFetchedArtwork(const ArtworkResult& result, const QString& key, const Completion& completion);
    static void deliver(const Completion& completion, const ArtworkResult& result);

private:
    void resolveAlbumArtwork(const QString& key, const QString& title, const std::optional<QString>& artist,
                             const Completion& completion);
    void resolveTrackArtwork(const Track& track, const Completion& completion);
    void resolveArtistArtwork(const QString& key, const QString& name, const Completion& completion);
    void saveToDiskCache(const QImage& image, const QString& key) const;
    bool deliverFromMemory(const QString& key, const Completion& completion);
    bool deliverFromDisk(const QString& key, const Completion& completion);
    void storeAndDeliver(const QImage& image, const QString& key, const Completion& completion);
    static std::optional<QString> trackAlbumKey(const Track& track);

    DatabaseManager& db_;
    ArtworkMemoryCache memoryCache_{kMemoryCountLimit, kMemoryCostLimit};
    std::counting_semaphore<4> concurrencySemaphore_{4};
    std::unique_ptr<DispatchQueue> artworkQueue_; // last: its workers finish before the rest goes
};
