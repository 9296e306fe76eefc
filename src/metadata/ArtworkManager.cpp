#include "metadata/ArtworkManager.h"

#include "database/AlbumDAO.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "audio/tags/AudioFile.h"
#include "models/PlayableTrackPath.h"
#include "shared/CacheFileName.h"
#include "shared/DispatchQueue.h"
#include "shared/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

namespace {

const QString kCacheFolder = QStringLiteral("ArtworkCache");
const QStringList kFolderImageNames = {"cover", "folder", "front", "album", "artwork", "art"};
const QStringList kFolderImageExtensions = {"jpg", "jpeg", "png"};

QString normalised(const QString& name) { return name.toLower().trimmed(); }

std::optional<QImage> decodeImage(const QString& path) {
    QImage image(path);
    return image.isNull() ? std::nullopt : std::optional(image);
}

} // namespace

ArtworkManager& ArtworkManager::shared() {
    static ArtworkManager* manager = new ArtworkManager(DatabaseManager::shared());
    return *manager;
}

ArtworkManager::ArtworkManager(DatabaseManager& db)
    : db_(db), artworkQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.artwork"),
                                                             DispatchQueue::Kind::Concurrent)) {}

ArtworkManager::~ArtworkManager() { artworkQueue_.reset(); }

// ---- keys and caches

QString ArtworkManager::albumCacheKey(const QString& albumTitle, const std::optional<QString>& artistName) {
    QString key = QStringLiteral("album-") + normalised(artistName.value_or(QString())) + QLatin1Char('-') +
                  normalised(albumTitle);
    return key.replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString ArtworkManager::artistCacheKey(const QString& artistName) {
    QString key = QStringLiteral("artist-") + normalised(artistName);
    return key.replace(QLatin1Char(' '), QLatin1Char('_'));
}

void ArtworkManager::cacheInMemory(const QImage& image, const QString& key) {
    memoryCache_.setObject(key, image, static_cast<std::int64_t>(image.width()) * image.height() * 4);
}

void ArtworkManager::clearDiskCache() {
    const QString folder = applicationSupportSubdirectory(kCacheFolder);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

QString ArtworkManager::diskCacheURL(const QString& key) const {
    return applicationSupportSubdirectory(kCacheFolder) + QLatin1Char('/') + cacheFileName(key, QStringLiteral("png"));
}

std::optional<QImage> ArtworkManager::loadFromDiskCache(const QString& key) const {
    const QString path = diskCacheURL(key);
    return QFileInfo::exists(path) ? decodeImage(path) : std::nullopt;
}

void ArtworkManager::saveToDiskCache(const QImage& image, const QString& key) const {
    // A failed write (a name too long for the file system, a full disk) never fails the request.
    QSaveFile file(diskCacheURL(key));
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) {
        file.commit();
    }
}

void ArtworkManager::invalidateAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName) {
    const QString key = albumCacheKey(albumTitle, artistName);
    memoryCache_.removeObject(key);
    QFile::remove(diskCacheURL(key)); // nothing cached is no failure
}

QImage ArtworkManager::scaleToFit(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    const double f = std::min(double(kSmallImageSize) / image.width(), double(kSmallImageSize) / image.height());
    const QSize size(std::max(1, int(image.width() * f)), std::max(1, int(image.height() * f)));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return out;
}

void ArtworkManager::deliver(const Completion& completion, const ArtworkResult& result) {
    DispatchQueue::main().async([completion, result] { completion(result); });
}

// ---- requests

void ArtworkManager::loadAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName,
                                      Completion completion) {
    const QString key = albumCacheKey(albumTitle, artistName);
    if (const auto hit = memoryCache_.object(key)) {
        deliver(completion, *hit);
        return;
    }
    artworkQueue_->async([this, key, albumTitle, artistName, completion] {
        resolveAlbumArtwork(key, albumTitle, artistName, completion);
    });
}

std::optional<QString> ArtworkManager::trackAlbumKey(const Track& track) {
    if (!track.albumTitle) {
        return std::nullopt;
    }
    return albumCacheKey(*track.albumTitle, track.albumArtistName ? track.albumArtistName : track.artistName);
}

void ArtworkManager::loadTrackArtwork(const Track& track, Completion completion) {
    if (const auto key = trackAlbumKey(track)) {
        if (const auto hit = memoryCache_.object(*key)) {
            deliver(completion, *hit);
            return;
        }
    }
    artworkQueue_->async([this, track, completion] { resolveTrackArtwork(track, completion); });
}

void ArtworkManager::loadArtistArtwork(const QString& artistName, Completion completion) {
    const QString key = artistCacheKey(artistName);
    if (const auto hit = memoryCache_.object(key)) {
        deliver(completion, *hit);
        return;
    }
    artworkQueue_->async([this, key, artistName, completion] { resolveArtistArtwork(key, artistName, completion); });
}

// ---- pipelines

namespace {

// Holds one of the pipelines' four slots for local work until the scope ends.
class SlotGuard {
public:
    explicit SlotGuard(std::counting_semaphore<4>& semaphore) : semaphore_(semaphore) { semaphore_.acquire(); }
    ~SlotGuard() { semaphore_.release(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

private:
    std::counting_semaphore<4>& semaphore_;
};

} // namespace

bool ArtworkManager::deliverFromMemory(const QString& key, const Completion& completion) {
    const auto hit = memoryCache_.object(key);
    if (hit) {
        deliver(completion, *hit);
    }
    return hit.has_value();
}

bool ArtworkManager::deliverFromDisk(const QString& key, const Completion& completion) {
    const auto disk = loadFromDiskCache(key);
    if (disk) {
        cacheInMemory(*disk, key);
        deliver(completion, *disk);
    }
    return disk.has_value();
}

void ArtworkManager::storeAndDeliver(const QImage& image, const QString& key, const Completion& completion) {
    const QImage scaled = scaleToFit(image);
    cacheInMemory(scaled, key);
    saveToDiskCache(scaled, key);
    deliver(completion, scaled);
}

void ArtworkManager::resolveAlbumArtwork(const QString& key, const QString& title,
                                         const std::optional<QString>& artist, const Completion& completion) {
    if (deliverFromMemory(key, completion)) {
        return;
    }
    // Released when the local steps are done and any web request has been scheduled.
    SlotGuard slot(concurrencySemaphore_);
    if (deliverFromDisk(key, completion)) {
        return;
    }
    if (const auto local = findLocalAlbumArtwork(title, artist)) {
        storeAndDeliver(*local, key, completion);
        return;
    }
    fetchOnlineAlbumArtwork(title, artist, key, completion);
}

void ArtworkManager::resolveTrackArtwork(const Track& track, const Completion& completion) {
    const auto key = trackAlbumKey(track);
    if (key && (deliverFromMemory(*key, completion) || deliverFromDisk(*key, completion))) {
        return;
    }
    // A CUE sub-track's pictures live in its audio file, not under the "#trackNN" name.
    const auto file = AudioFile::open(PlayableTrackPath::of(track));
    if (!file.ok()) {
        deliver(completion, ArtworkError{ArtworkError::Kind::NoMetadata, {}});
        return;
    }
    const QList<AttachedPicture> pictures = file.value()->pictures();
    QImage image;
    if (!pictures.isEmpty()) {
        image.loadFromData(pictures.first().data);
    }
    if (image.isNull()) {
        deliver(completion, ArtworkError{ArtworkError::Kind::NoMetadata, {}});
        return;
    }
    // Only a track that names its album and an artist may fill that album's cache entry.
    if (key && (track.albumArtistName || track.artistName)) {
        storeAndDeliver(image, *key, completion);
    } else {
        deliver(completion, scaleToFit(image));
    }
}

void ArtworkManager::resolveArtistArtwork(const QString& key, const QString& name, const Completion& completion) {
    if (deliverFromMemory(key, completion)) {
        return;
    }
    SlotGuard slot(concurrencySemaphore_);
    if (deliverFromDisk(key, completion)) {
        return;
    }
    fetchOnlineArtistArtwork(name, key, completion);
}

void ArtworkManager::fetchOnlineAlbumArtwork(const QString&, const std::optional<QString>&, const QString&,
                                             Completion completion) {
    deliver(completion, ArtworkError{ArtworkError::Kind::NoResults, {}});
}

void ArtworkManager::fetchOnlineArtistArtwork(const QString&, const QString&, Completion completion) {
    deliver(completion, ArtworkError{ArtworkError::Kind::NoResults, {}});
}

void ArtworkManager::finishFetchedArtwork(const ArtworkResult& result, const QString& key, const Completion& completion) {
    if (!std::holds_alternative<QImage>(result)) {
        deliver(completion, result);
        return;
    }
    storeAndDeliver(std::get<QImage>(result), key, completion);
}

// ---- pictures beside the music

std::optional<QImage> ArtworkManager::findLocalAlbumArtwork(const QString& albumTitle,
                                                            const std::optional<QString>& artistName) {
    AlbumDAO albums(db_);
    for (const Album& album : albums.searchAlbums(albumTitle, 100)) {
        // The search matches substrings; only the album itself may lend its folder picture.
        if (album.title.compare(albumTitle, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (artistName && album.artistName != artistName) {
            continue;
        }
        const QList<Track> tracks = TrackDAO(db_).getTracksByAlbum(album.id);
        if (tracks.isEmpty()) {
            return std::nullopt;
        }
        if (auto folder = findFolderImage(QFileInfo(tracks.first().filePath).absolutePath())) {
            return folder;
        }
        // Without a picture beside the files, one inside the album's first track's tags will do.
        return embeddedPicture(tracks.first());
    }
    return std::nullopt;
}

std::optional<QImage> ArtworkManager::embeddedPicture(const Track& track) {
    const auto file = AudioFile::open(PlayableTrackPath::of(track));
    if (!file.ok()) {
        return std::nullopt;
    }
    for (const AttachedPicture& picture : file.value()->pictures()) {
        QImage image;
        if (image.loadFromData(picture.data)) {
            return image;
        }
    }
    return std::nullopt;
}

std::optional<QImage> ArtworkManager::findFolderImage(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : kFolderImageNames) {
        for (const QString& ext : kFolderImageExtensions) {
            const QString path = dir.filePath(name + QLatin1Char('.') + ext);
            if (QFileInfo::exists(path)) {
                if (auto image = decodeImage(path)) {
                    return image;
                }
            }
        }
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (kFolderImageExtensions.contains(entry.suffix().toLower()) &&
            kFolderImageNames.contains(entry.completeBaseName().toLower())) {
            if (auto image = decodeImage(entry.filePath())) {
                return image;
            }
        }
    }
    return std::nullopt;
}
