#pragma once

#include "metadata/ArtworkError.h"
#include "metadata/ArtworkMemoryCache.h"
#include "metadata/ArtworkSaveResult.h"
#include "models/Album.h"
#include "models/Track.h"

#include <QImage>
#include <QString>

#include <QHash>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <variant>

class DatabaseManager;
class DispatchQueue;
class MusicBrainzSpacer;
struct AttachedPicture;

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
    // Tests give a spacing of their own; the program has one for every MusicBrainz request.
    ArtworkManager(DatabaseManager& db, MusicBrainzSpacer& spacer);
    virtual ~ArtworkManager();

    virtual void loadAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName, Completion completion);
    virtual void loadTrackArtwork(const Track& track, Completion completion);
    virtual void loadArtistArtwork(const QString& artistName, Completion completion);
    // Drops the album's memory and disk cache entries, so its next load resolves again.
    virtual void invalidateAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName);

    // Stores a chosen picture for the album: "cover.jpg" when its files share one folder (embedded in
    // every file when that write fails), else embedded in every file; then the album's cache entries
    // are replaced and artworkDidChange is posted on the main queue, only when something was written.
    // Synchronous and heavy (TagLib may rewrite every file): call it off the main thread.
    ArtworkSaveResult saveAlbumArtwork(const Album& album, const QImage& image);
    // JPEG bytes of the image; empty when it cannot be encoded.
    static QByteArray jpegData(const QImage& image, int quality);
    // Replaces the front cover of every distinct audio file; the files that failed.
    static QStringList embedArtwork(const QByteArray& jpeg, const QStringList& audioFiles);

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
    // The first decodable front cover in the track's tags, else its first decodable picture.
    static std::optional<QImage> embeddedPicture(const Track& track);
    static std::optional<QImage> preferredPicture(const QList<AttachedPicture>& pictures);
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
    DispatchQueue& artworkQueue() { return *artworkQueue_; }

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

    // Lookups of one key share one request chain: false when the completion joined a running one.
    bool joinLookup(const QString& key, const Completion& completion);
    // Stores a found picture once and answers every waiter of the key.
    void endLookup(const QString& key, const ArtworkResult& result);
    bool musicBrainzAllowed();
    void fetchFanartImage(const QString& name, const QString& artistId, const QString& key);
    void fetchTheAudioDBArtistImage(const QString& name, const QString& key);
    void downloadImage(const QUrl& url, std::function<void(const ArtworkResult&)> continuation);
    void warnOnce(std::atomic<bool>& flag, const char* message);
    static bool writeFolderCover(const QString& folder, const QByteArray& jpeg);
    void replaceCachedAlbumArtwork(const Album& album, const QImage& image);

    DatabaseManager& db_;
    ArtworkMemoryCache memoryCache_{kMemoryCountLimit, kMemoryCostLimit};
    std::counting_semaphore<4> concurrencySemaphore_{4};
    MusicBrainzSpacer& spacer_;
    std::mutex lookupMutex_; // guards lookups_ only
    QHash<QString, QList<Completion>> lookups_;
    std::atomic<bool> warnedContact_{false};
    std::atomic<bool> warnedFanartKey_{false};
    std::atomic<bool> warnedAudioDbKey_{false};
    std::unique_ptr<DispatchQueue> artworkQueue_; // last: its workers finish before the rest goes
};
