/*
 * Finds a cover picture from the cheapest source that has one and answers through a completion on
 * the main queue. A load method checks the memory cache on the caller's thread, then a resolve
 * method on the concurrent artwork queue tries the disk cache, local files or tags (albums and
 * tracks) and the web (albums and artists). Web lookups of one key are merged in lookups_:
 * joinLookup opens an entry and endLookup closes it. saveAlbumArtwork goes the other way: it
 * writes a chosen picture to the music's folder or files, then refreshes both caches.
 */
#include "metadata/ArtworkManager.h"

#include "metadata/ArtworkWebRequests.h"
#include "metadata/MusicBrainzSpacer.h"
#include "platform/HttpClient.h"
#include "shared/ServiceConfig.h"

#include "database/AlbumDAO.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "audio/tags/AudioFile.h"
#include "models/PlayableTrackPath.h"
#include "shared/CacheFileName.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

namespace {

const QString kCacheFolder = QStringLiteral("ArtworkCache");
// The order is the order of preference: findFolderImage tries "cover" with each extension before
// it looks for "folder".
const QStringList kFolderImageNames = {"cover", "folder", "front", "album", "artwork", "art"};
const QStringList kFolderImageExtensions = {"jpg", "jpeg", "png"};

QString normalised(const QString& name) { return name.toLower().trimmed(); }

// A file that cannot be read or decoded gives a null QImage, which becomes nullopt here, so
// callers can go on to their next source.
std::optional<QImage> decodeImage(const QString& path) {
    QImage image(path);
    return image.isNull() ? std::nullopt : std::optional(image);
}

} // namespace

ArtworkManager& ArtworkManager::shared() {
    // Made on first use and never deleted, so no destructor runs at program exit while queued work
    // still holds the pointer.
    static ArtworkManager* manager = new ArtworkManager(DatabaseManager::shared());
    return *manager;
}

ArtworkManager::ArtworkManager(DatabaseManager& db) : ArtworkManager(db, MusicBrainzSpacer::shared()) {}

// The queue is concurrent, so several resolve methods can run at once; state they share has to
// bear access from several threads.
ArtworkManager::ArtworkManager(DatabaseManager& db, MusicBrainzSpacer& spacer)
    : db_(db), spacer_(spacer), artworkQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.artwork"),
                                                             DispatchQueue::Kind::Concurrent)) {}

// Queued tasks capture this and use the caches, the lookup table and the semaphore, so the queue
// has to go while those members still exist.
ArtworkManager::~ArtworkManager() { artworkQueue_.reset(); }

// ---- keys and caches

QString ArtworkManager::albumCacheKey(const QString& albumTitle, const std::optional<QString>& artistName) {
    // "Abbey Road" by "The Beatles" gives "album-the_beatles-abbey_road"; without an artist it is
    // "album--abbey_road". Case and outer spaces do not matter, so differently typed names meet in
    // one entry.
    QString key = QStringLiteral("album-") + normalised(artistName.value_or(QString())) + QLatin1Char('-') +
                  normalised(albumTitle);
    return key.replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString ArtworkManager::artistCacheKey(const QString& artistName) {
    // The prefix keeps an artist apart from an album of the same name, since both kinds of key
    // share the same two caches.
    QString key = QStringLiteral("artist-") + normalised(artistName);
    return key.replace(QLatin1Char(' '), QLatin1Char('_'));
}

void ArtworkManager::cacheInMemory(const QImage& image, const QString& key) {
    // The cost is four bytes per pixel, widened to 64 bits before multiplying. A 300 x 300 picture
    // costs 360,000, so 200 of them come to 72,000,000, below kMemoryCostLimit; with pictures of
    // this size the count limit is the one met first.
    memoryCache_.setObject(key, image, static_cast<std::int64_t>(image.width()) * image.height() * 4);
}

void ArtworkManager::clearDiskCache() {
    // Being static, this cannot reach memoryCache_: pictures held in memory go on answering
    // requests after the folder has been emptied.
    const QString folder = applicationSupportSubdirectory(kCacheFolder);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Gives a plain file path, not a URL. The key goes through cacheFileName because it is built from
// free text. Reading, writing and removing all use this path, so an override moves them together.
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
    // QSaveFile writes to a temporary file and puts it in place only on commit. If encoding fails,
    // commit is skipped and an earlier PNG stays as it was, and a reader on another worker does
    // not meet a half-written one.
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) {
        file.commit();
    }
}

void ArtworkManager::invalidateAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName) {
    // Title and artist must be the ones the picture was loaded with, apart from case and outer
    // spaces, or another key is cleared.
    const QString key = albumCacheKey(albumTitle, artistName);
    memoryCache_.removeObject(key);
    QFile::remove(diskCacheURL(key)); // nothing cached is no failure
}

QImage ArtworkManager::scaleToFit(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    // The smaller ratio makes the longer side 300 and keeps the proportions: 1200 x 800 gives
    // min(0.25, 0.375) = 0.25, so 300 x 200. Smaller pictures are enlarged: 100 x 50 gives a
    // factor of 3, so 300 x 150.
    const double f = std::min(double(kSmallImageSize) / image.width(), double(kSmallImageSize) / image.height());
    // A very flat picture would lose a side to rounding: 3000 x 5 has factor 0.1, and 0.5 is cut
    // to 0. The minimum of 1 keeps the result a valid, non-null image.
    const QSize size(std::max(1, int(image.width() * f)), std::max(1, int(image.height() * f)));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Source mode copies the picture's alpha as it is instead of blending it with the canvas, so
    // transparent areas stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return out;
}

void ArtworkManager::deliver(const Completion& completion, const ArtworkResult& result) {
    // Completion and result are copied into the task, as the caller's references may be gone when
    // it runs. Queuing even a cache hit means a completion does not run inside the load call.
    DispatchQueue::main().async([completion, result] { completion(result); });
}

// ---- requests

void ArtworkManager::loadAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName,
                                      Completion completion) {
    const QString key = albumCacheKey(albumTitle, artistName);
    // A hit is answered from the calling thread without waiting for a free worker. On a miss
    // resolveAlbumArtwork looks again, because work queued earlier may have stored the picture by
    // then.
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
    // The album artist comes first, so a compilation's tracks share one entry: with "Various
    // Artists" as album artist, each track's own artist is ignored. The track artist only stands
    // in when there is no album artist.
    return albumCacheKey(*track.albumTitle, track.albumArtistName ? track.albumArtistName : track.artistName);
}

void ArtworkManager::loadTrackArtwork(const Track& track, Completion completion) {
    // A track without an album title has no key, so it skips the caches and its tags are read on
    // each request.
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
    // Blocks the worker while four other holders are active.
    explicit SlotGuard(std::counting_semaphore<4>& semaphore) : semaphore_(semaphore) { semaphore_.acquire(); }
    ~SlotGuard() { semaphore_.release(); }
    // A copy would release a slot it had not acquired and so let more than four holders in.
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

private:
    std::counting_semaphore<4>& semaphore_;
};

} // namespace

// True means the completion has been queued and the caller must stop, or the request would be
// answered twice. deliverFromDisk keeps the same rule.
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
        // Moves the picture up into memory, so the next request needs no file access. It was
        // scaled before it was saved and is not scaled again.
        cacheInMemory(*disk, key);
        deliver(completion, *disk);
    }
    return disk.has_value();
}

void ArtworkManager::storeAndDeliver(const QImage& image, const QString& key, const Completion& completion) {
    // Both caches and the completion get the same scaled picture; the full-size one is not kept.
    const QImage scaled = scaleToFit(image);
    cacheInMemory(scaled, key);
    saveToDiskCache(scaled, key);
    deliver(completion, scaled);
}

void ArtworkManager::resolveAlbumArtwork(const QString& key, const QString& title,
                                         const std::optional<QString>& artist, const Completion& completion) {
    // Looked up before a slot is taken, so a hit does not wait behind slower local work.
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
    // The braces matter: without a key neither cache is asked, and the disk is read only after
    // memory has missed.
    if (key && (deliverFromMemory(*key, completion) || deliverFromDisk(*key, completion))) {
        return;
    }
    // A CUE sub-track's pictures live in its audio file, not under the "#trackNN" name.
    const std::optional<QImage> picture = embeddedPicture(track);
    if (!picture) {
        // Tracks are not looked up on the web, so a file without a usable picture ends the request
        // here.
        deliver(completion, ArtworkError{ArtworkError::Kind::NoMetadata, {}});
        return;
    }
    const QImage& image = *picture;
    // Only a track that names its album and an artist may fill that album's cache entry.
    if (key && (track.albumArtistName || track.artistName)) {
        // Without an artist the key would be "album--greatest_hits" for every such album, and one
        // picture would show up on unrelated ones.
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
    // Artists have no folder or tag step: after the disk cache comes the web.
    fetchOnlineArtistArtwork(name, key, completion);
}

// ---- the web

bool ArtworkManager::joinLookup(const QString& key, const Completion& completion) {
    // Finding and inserting happen under one lock, so of several workers with the same key exactly
    // one gets true and starts the requests. That one must see to it that endLookup is called
    // later; otherwise the waiters get no answer and later requests join a lookup that does not
    // end.
    std::lock_guard lock(lookupMutex_);
    auto it = lookups_.find(key);
    if (it != lookups_.end()) {
        it->append(completion);
        return false;
    }
    lookups_.insert(key, {completion});
    return true;
}

void ArtworkManager::endLookup(const QString& key, const ArtworkResult& result) {
    ArtworkResult answer = result;
    // Only pictures are stored. A failure goes to the present waiters and is then forgotten, so
    // the next request for the key tries the web again.
    if (std::holds_alternative<QImage>(result)) {
        const QImage scaled = scaleToFit(std::get<QImage>(result));
        cacheInMemory(scaled, key);
        saveToDiskCache(scaled, key);
        answer = scaled;
    }
    QList<Completion> waiters;
    {
        std::lock_guard lock(lookupMutex_);
        // The caches are filled before the entry is taken out, so a request that starts after this
        // finds the picture there. Taking the list also frees the key for a new lookup.
        waiters = lookups_.take(key);
    }
    // Runs without the lock; the list is now local, so other lookups are not held up.
    for (const Completion& waiter : waiters) {
        deliver(waiter, answer);
    }
}

void ArtworkManager::warnOnce(std::atomic<bool>& flag, const char* message) {
    // exchange returns the old value in one atomic step, so when several workers arrive together
    // only the first one prints.
    if (!flag.exchange(true)) {
        qWarning("%s", message);
    }
}

bool ArtworkManager::musicBrainzAllowed() {
    // MusicBrainz asks every client to say who runs it; without a contact it is not asked at all.
    if (ServiceConfig::musicBrainzContact().trimmed().isEmpty()) {
        warnOnce(warnedContact_, "Album and artist pictures are not looked up online: set \"musicbrainz.contact\" "
                                 "in services.conf to ask MusicBrainz.");
        return false;
    }
    return true;
}

void ArtworkManager::fetchOnlineAlbumArtwork(const QString& albumTitle, const std::optional<QString>& artistName,
                                             const QString& key, Completion completion) {
    // When this returns false, the completion is already in the running lookup's list and must not
    // be answered here.
    if (!joinLookup(key, completion)) {
        return;
    }
    if (!musicBrainzAllowed()) {
        endLookup(key, ArtworkError{ArtworkError::Kind::NoResults, {}});
        return;
    }
    const HttpRequest search = ArtworkWebRequests::releaseSearch(albumTitle, artistName);
    if (!search.url.isValid()) {
        endLookup(key, ArtworkError{ArtworkError::Kind::InvalidURL, {}});
        return;
    }
    // The spacer times only the MusicBrainz search; the cover download is sent straight from its
    // reply. Both functions given here lead to endLookup, so the waiters are answered whichever of
    // them runs.
    spacer_.schedule(
        [this, search, key] {
            HttpClient::shared().send(search, *artworkQueue_, [this, key](const Result<HttpResponse>& reply) {
                const auto release = ArtworkWebRequests::firstId(reply, "releases", true);
                if (const auto* failure = std::get_if<ArtworkError>(&release)) {
                    endLookup(key, *failure);
                    return;
                }
                // The picture is requested by the release id found in the search, so this second
                // request can only be built once the first has been answered.
                const HttpRequest front = ArtworkWebRequests::coverArtArchiveFront(std::get<QString>(release));
                HttpClient::shared().send(front, *artworkQueue_, [this, key](const Result<HttpResponse>& image) {
                    const auto decoded = ArtworkWebRequests::decodeImage(image);
                    endLookup(key, std::holds_alternative<QImage>(decoded) ? ArtworkResult(std::get<QImage>(decoded))
                                                                           : ArtworkResult(std::get<ArtworkError>(decoded)));
                });
            });
        },
        [this, key] { endLookup(key, ArtworkError{ArtworkError::Kind::NoResults, {}}); });
}

void ArtworkManager::fetchOnlineArtistArtwork(const QString& artistName, const QString& key, Completion completion) {
    if (!joinLookup(key, completion)) {
        return;
    }
    if (!musicBrainzAllowed()) {
        endLookup(key, ArtworkError{ArtworkError::Kind::NoResults, {}});
        return;
    }
    const HttpRequest search = ArtworkWebRequests::artistSearch(artistName);
    if (!search.url.isValid()) {
        endLookup(key, ArtworkError{ArtworkError::Kind::InvalidURL, {}});
        return;
    }
    // The chain is search, then fanart by the artist id found, then TheAudioDB by name. Each step
    // starts in the reply of the one before, and the key travels along so that the last step can
    // end the lookup.
    spacer_.schedule(
        [this, search, artistName, key] {
            HttpClient::shared().send(search, *artworkQueue_,
                                      [this, artistName, key](const Result<HttpResponse>& reply) {
                                          const auto artist = ArtworkWebRequests::firstId(reply, "artists", false);
                                          if (const auto* failure = std::get_if<ArtworkError>(&artist)) {
                                              endLookup(key, *failure); // TheAudioDB is not asked either
                                              return;
                                          }
                                          fetchFanartImage(artistName, std::get<QString>(artist), key);
                                      });
        },
        [this, key] { endLookup(key, ArtworkError{ArtworkError::Kind::NoResults, {}}); });
}

void ArtworkManager::fetchFanartImage(const QString& name, const QString& artistId, const QString& key) {
    const QString apiKey = ServiceConfig::fanartKey().trimmed();
    // A key made only of spaces counts as not set. TheAudioDB is still asked, because it needs the
    // name and not this key.
    if (apiKey.isEmpty()) {
        warnOnce(warnedFanartKey_, "Artist pictures are not asked of fanart: set \"fanart.key\" in services.conf.");
        fetchTheAudioDBArtistImage(name, key);
        return;
    }
    const HttpRequest request = ArtworkWebRequests::fanartImages(artistId, apiKey);
    if (!request.url.isValid()) {
        fetchTheAudioDBArtistImage(name, key);
        return;
    }
    HttpClient::shared().send(request, *artworkQueue_, [this, name, key](const Result<HttpResponse>& reply) {
        const auto url = ArtworkWebRequests::fanartImageUrl(reply);
        if (!std::holds_alternative<QUrl>(url)) {
            fetchTheAudioDBArtistImage(name, key); // fanart's failures are not reported
            return;
        }
        // A link that cannot be downloaded or decoded is treated like no link at all: the next
        // service gets its turn, and the lookup stays open until that one ends it.
        downloadImage(std::get<QUrl>(url), [this, name, key](const ArtworkResult& image) {
            if (std::holds_alternative<QImage>(image)) {
                endLookup(key, image);
            } else {
                fetchTheAudioDBArtistImage(name, key);
            }
        });
    });
}

void ArtworkManager::fetchTheAudioDBArtistImage(const QString& name, const QString& key) {
    const QString apiKey = ServiceConfig::theAudioDbKey().trimmed();
    if (apiKey.isEmpty()) {
        warnOnce(warnedAudioDbKey_,
                 "Artist pictures are not asked of TheAudioDB: set \"theaudiodb.key\" in services.conf.");
        // This is the last service, so there is nothing to fall back on and the lookup has to end
        // here.
        endLookup(key, ArtworkError{ArtworkError::Kind::NoResults, {}});
        return;
    }
    const HttpRequest request = ArtworkWebRequests::theAudioDbSearch(name, apiKey);
    if (!request.url.isValid()) {
        endLookup(key, ArtworkError{ArtworkError::Kind::InvalidURL, {}});
        return;
    }
    HttpClient::shared().send(request, *artworkQueue_, [this, key](const Result<HttpResponse>& reply) {
        const auto url = ArtworkWebRequests::theAudioDbImageUrl(reply);
        if (const auto* failure = std::get_if<ArtworkError>(&url)) {
            endLookup(key, *failure);
            return;
        }
        // The continuation receives a picture or an error, and endLookup takes either, so both
        // outcomes close the lookup.
        downloadImage(std::get<QUrl>(url), [this, key](const ArtworkResult& image) { endLookup(key, image); });
    });
}

void ArtworkManager::downloadImage(const QUrl& url, std::function<void(const ArtworkResult&)> continuation) {
    const HttpRequest request = ArtworkWebRequests::image(url);
    if (!request.url.isValid()) {
        // Called directly, before this method returns; in the other cases the continuation runs
        // from the reply on the artwork queue.
        continuation(ArtworkError{ArtworkError::Kind::InvalidURL, {}});
        return;
    }
    HttpClient::shared().send(request, *artworkQueue_, [continuation](const Result<HttpResponse>& reply) {
        const auto decoded = ArtworkWebRequests::decodeImage(reply);
        if (const auto* image = std::get_if<QImage>(&decoded)) {
            // endLookup scales once more, which changes nothing in size: a 300 x 200 picture gets
            // factor 1.
            continuation(scaleToFit(*image));
        } else {
            continuation(std::get<ArtworkError>(decoded));
        }
    });
}

// For an override of the online methods that holds its own completion: it stores and answers for
// that one request and does not touch lookups_. Errors are passed on without being cached.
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
        // With an artist given, the name must match exactly, case included; without one, the first
        // album with the right title is taken.
        if (artistName && album.artistName != artistName) {
            continue;
        }
        const QList<Track> tracks = TrackDAO(db_).getTracksByAlbum(album.id);
        // The first album that matches decides the result, so later matches are not tried when it
        // has no tracks.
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
    // PlayableTrackPath gives the audio file behind the track, which matters for CUE sub-tracks. A
    // file that cannot be opened counts as having no picture.
    const auto file = AudioFile::open(PlayableTrackPath::of(track));
    if (!file.ok()) {
        return std::nullopt;
    }
    return preferredPicture(file.value()->pictures());
}

std::optional<QImage> ArtworkManager::preferredPicture(const QList<AttachedPicture>& pictures) {
    // A kept back cover or booklet page may come first in the tags; the front cover is the cover.
    for (const bool frontOnly : {true, false}) {
        for (const AttachedPicture& picture : pictures) {
            if (frontOnly && picture.type != AttachedPicture::FrontCover) {
                continue;
            }
            QImage image;
            // Undecodable data is passed over. With a back cover first and a front cover second,
            // the first round returns the front; if that one is broken, the second round returns
            // the back cover.
            if (image.loadFromData(picture.data)) {
                return image;
            }
        }
    }
    return std::nullopt;
}

std::optional<QImage> ArtworkManager::findFolderImage(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : kFolderImageNames) {
        for (const QString& ext : kFolderImageExtensions) {
            const QString path = dir.filePath(name + QLatin1Char('.') + ext);
            // Checks up to 18 fixed lower-case names, from "cover.jpg" to "art.png", without
            // listing the folder. A file that exists but does not decode does not end the search.
            if (QFileInfo::exists(path)) {
                if (auto image = decodeImage(path)) {
                    return image;
                }
            }
        }
    }
    // Catches names such as "Cover.JPG" on file systems that tell case apart. The listing is
    // unsorted, so here the first decodable match wins, not the preferred name.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Base name and extension must both match whole: "cover.front.jpg" has the base name
        // "cover.front" and is not taken.
        if (kFolderImageExtensions.contains(entry.suffix().toLower()) &&
            kFolderImageNames.contains(entry.completeBaseName().toLower())) {
            if (auto image = decodeImage(entry.filePath())) {
                return image;
            }
        }
    }
    return std::nullopt;
}

// ---- saving a chosen picture

QByteArray ArtworkManager::jpegData(const QImage& image, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    // JPEG has no alpha channel, so the picture is turned into an opaque format before encoding. A
    // null image gives an empty array, which saveAlbumArtwork takes as a reason to write nothing.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
        !image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", quality)) {
        return {};
    }
    return data;
}

bool ArtworkManager::writeFolderCover(const QString& folder, const QByteArray& jpeg) {
    // Root passes every access check; a folder its owner took all write bits from counts as read-only
    // for the picture too, as it does for the tag writer.
    const QFileInfo info(folder);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A folder with mode 0555 has no write bit and is refused even for root; 0755 has the owner's
    // bit and passes this last test.
    if (!info.isDir() || !info.isWritable() || !(info.permissions() & writeBits)) {
        return false;
    }
    QSaveFile file(QDir(folder).filePath(QStringLiteral("cover.jpg")));
    // Short writes count as failures, and without commit an existing cover.jpg stays untouched. On
    // false the caller embeds the picture instead.
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() && file.commit();
}

QStringList ArtworkManager::embedArtwork(const QByteArray& jpeg, const QStringList& audioFiles) {
    QStringList failed;
    const QList<std::optional<TagWriteError>> results = AudioFile::replaceFrontCover(audioFiles, jpeg);
    for (qsizetype i = 0; i < results.size(); ++i) {
        // A set entry is an error. This relies on the results coming in the order of audioFiles,
        // one for each path.
        if (results[i]) {
            failed << audioFiles[i];
        }
    }
    return failed;
}

void ArtworkManager::replaceCachedAlbumArtwork(const Album& album, const QImage& image) {
    const QString key = albumCacheKey(album.title, album.artistName);
    memoryCache_.removeObject(key);
    // Saving to disk fails silently, so the old PNG is removed first; otherwise it could come back
    // once the new picture has left memory.
    QFile::remove(diskCacheURL(key));
    const QImage scaled = scaleToFit(image);
    cacheInMemory(scaled, key);
    saveToDiskCache(scaled, key);
}

ArtworkSaveResult ArtworkManager::saveAlbumArtwork(const Album& album, const QImage& image) {
    ArtworkSaveResult result;
    const QList<Track> tracks = TrackDAO(db_).getTracksByAlbum(album.id);
    // The full-size picture is written to the music; only the cached copy is scaled down.
    const QByteArray jpeg = jpegData(image, 90);
    if (tracks.isEmpty() || jpeg.isEmpty()) {
        return result;
    }
    // A CUE sheet's sub-tracks share one audio file, which is written once.
    QStringList files;
    QStringList folders;
    for (const Track& track : tracks) {
        const QString file = PlayableTrackPath::of(track);
        if (!files.contains(file)) {
            files << file;
        }
        const QString folder = QFileInfo(file).absolutePath();
        // Folders are gathered from the playable files. An album spread over two disc folders
        // gives two entries, and then embedding is used, not cover.jpg.
        if (!folders.contains(folder)) {
            folders << folder;
        }
    }
    if (folders.size() == 1 && writeFolderCover(folders.first(), jpeg)) {
        result.outcome = ArtworkSaveResult::Outcome::written;
    } else {
        result.failedFiles = embedArtwork(jpeg, files);
        // With 12 files, no failure means written, 3 failures mean partlyWritten and 12 mean
        // failed. Sub-tracks of one file count once, as files holds distinct paths.
        result.outcome = result.failedFiles.isEmpty()               ? ArtworkSaveResult::Outcome::written
                         : result.failedFiles.size() < files.size() ? ArtworkSaveResult::Outcome::partlyWritten
                                                                    : ArtworkSaveResult::Outcome::failed;
    }
    // When nothing was written, the caches keep the old picture, which still matches the files.
    if (!result.wroteAnything()) {
        return result;
    }
    replaceCachedAlbumArtwork(album, image);
    // Posted after the caches are replaced, so a listener that reloads gets the new picture. The
    // id is copied because the album is only a reference and may be gone when the task runs.
    DispatchQueue::main().async([id = album.id] {
        NotificationCenter::defaultCenter().post(Notifications::artworkDidChange, QVariant(),
                                                 {{QStringLiteral("albumId"), QVariant::fromValue<qint64>(id)}});
    });
    return result;
}
