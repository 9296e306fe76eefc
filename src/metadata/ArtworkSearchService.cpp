/*
 * Runs three lookups side by side for one album and merges their pictures into one list. Each call
 * of search makes its own shared state, which the branches fill through finishBranch; the one that
 * brings the counter to zero posts the completion to the main queue. Every way out of a branch
 * therefore has to reach finishBranch exactly once, or the completion runs early or not at all.
 * The parsers are static and need no service object.
 */
#include "metadata/ArtworkSearchService.h"

#include "database/AlbumDAO.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "metadata/ArtworkWebRequests.h"
#include "metadata/MusicBrainzSpacer.h"
#include "models/PlayableTrackPath.h"
#include "shared/DispatchQueue.h"
#include "shared/ServiceConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

// Entries are lower case because the file suffix is lowered before it is looked up here.
const QStringList kImageExtensions = {"jpg", "jpeg", "png", "gif", "bmp", "tiff"};

// A picture that already fits is returned as it is, so small ones are never enlarged.
QImage gridCopy(const QImage& image) {
    const int side = ArtworkSearchService::kThumbnailSize;
    return image.width() <= side && image.height() <= side
               ? image
               : image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// One call's results; the last branch to finish hands them to the main queue.
struct ArtworkSearchService::Search {
    std::mutex mutex; // guards options, failed and remaining
    QList<ArtworkOption> options;
    bool failed = false;
    // One for each branch that search starts; a new branch needs this number raised with it.
    int remaining = 3;
    Completion completion;
};

namespace {

// A template because Search is a private nested type: a free function cannot name it but can
// deduce it from the argument. The options end up in the order in which the branches finish, not
// in a fixed order of sources.
template <class S> void finishBranch(const std::shared_ptr<S>& search, const QList<ArtworkOption>& found, bool failed) {
    {
        std::lock_guard lock(search->mutex);
        search->options += found;
        search->failed = search->failed || failed;
        if (--search->remaining > 0) {
            return;
        }
    }
    // The lock is already released here. The branch that took the counter to zero was the last
    // writer, so the main queue can read the state without the mutex.
    DispatchQueue::main().async([search] { search->completion(search->options, search->failed); });
}

} // namespace

ArtworkSearchService::ArtworkSearchService(DatabaseManager& db) : ArtworkSearchService(db, MusicBrainzSpacer::shared()) {}

ArtworkSearchService::ArtworkSearchService(DatabaseManager& db, MusicBrainzSpacer& spacer)
    : db_(db), spacer_(spacer) {}

// Destroying alive_ expires the weak pointers the branches hold. A Cover Art Archive branch still
// waiting for its release reply then skips the listing request, but it still finishes, so the
// completion is delivered even after the service is gone.
ArtworkSearchService::~ArtworkSearchService() = default;

void ArtworkSearchService::search(const QString& albumTitle, const std::optional<QString>& artistName,
                                  Completion completion) {
    auto search = std::make_shared<Search>();
    // The completion has to be in place before the first branch starts, since a branch may finish
    // at once.
    search->completion = std::move(completion);
    // The job captures the database pointer and not this, so it can outlast the service but not
    // the database.
    DatabaseManager* db = &db_;
    DispatchQueue::global().async([db, search, albumTitle, artistName] {
        finishBranch(search, findLocalImages(*db, albumTitle, artistName), false);
    });
    searchCoverArtArchive(albumTitle, artistName, search);
    searchITunes(albumTitle, artistName, search);
}

// ---- the album's folder

QList<ArtworkOption> ArtworkSearchService::findLocalImages(DatabaseManager& db, const QString& albumTitle,
                                                           const std::optional<QString>& artistName) {
    std::optional<Album> match;
    for (const Album& album : AlbumDAO(db).searchAlbums(albumTitle, 100)) {
        // The search matches substrings: only the album itself lends its folder.
        if (album.title.compare(albumTitle, Qt::CaseInsensitive) == 0 && (!artistName || album.artistName == artistName)) {
            // The first match wins. The title is compared without regard to case, the artist
            // exactly, and without an artist name the title alone decides.
            match = album;
            break;
        }
    }
    const QList<Track> tracks = match ? TrackDAO(db).getTracksByAlbum(match->id) : QList<Track>();
    if (tracks.isEmpty()) {
        return {};
    }
    // The first track stands for the whole album: when the tracks lie in several folders, only its
    // folder is read.
    const QDir folder = QFileInfo(PlayableTrackPath::of(tracks.first())).absoluteDir();
    QList<ArtworkOption> options;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!kImageExtensions.contains(entry.suffix().toLower())) {
            continue;
        }
        QImageReader reader(entry.filePath());
        // The extension only selects the file; the decoder is chosen by content, so a PNG named
        // .jpg still loads.
        reader.setDecideFormatFromContent(true);
        // Asked for before any scaling is set, so it is the picture's own size, which the
        // dimensions text shows later. It is invalid when the format cannot tell its size without
        // decoding; the picture is then read whole and gridCopy shrinks it.
        const QSize size = reader.size();
        // JPEG decodes straight at the grid's size, many times faster than whole and scaled after.
        if (size.isValid() && (size.width() > kThumbnailSize || size.height() > kThumbnailSize)) {
            // A picture of 3000x2000 is read as 360x240: the longer side meets the limit and the
            // ratio is kept.
            reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            continue;
        }
        ArtworkOption option;
        option.source = ArtworkSource::localFolder;
        option.thumbnailURL = QUrl::fromLocalFile(entry.filePath());
        option.fullURL = option.thumbnailURL;
        // A folder of scans would hold gigabytes as decoded pictures: Apply reads the file again.
        option.thumbnail = gridCopy(image);
        option.label = entry.fileName();
        option.dimensions = ArtworkOption::dimensionsText(size.isValid() ? size : image.size());
        options << option;
    }
    return options;
}

// ---- the Cover Art Archive

void ArtworkSearchService::searchCoverArtArchive(const QString& albumTitle, const std::optional<QString>& artistName,
                                                 const std::shared_ptr<Search>& search) {
    // Without a contact the branch ends empty and is not counted as a network failure. The
    // exchange returns the old value, so the warning is logged once for each service object, even
    // with several threads.
    if (ServiceConfig::musicBrainzContact().trimmed().isEmpty()) {
        if (!warnedContact_.exchange(true)) {
            qWarning("The Cover Art Archive is not searched: set \"musicbrainz.contact\" in services.conf.");
        }
        finishBranch(search, {}, false);
        return;
    }
    const HttpRequest request = ArtworkWebRequests::releaseSearch(albumTitle, artistName);
    // The URL is parsed strictly, so a malformed base address in the configuration shows up here
    // as an invalid URL.
    if (!request.url.isValid()) {
        finishBranch(search, {}, false);
        return;
    }
    // Held weakly so that a request waiting in the spacer does not keep the token alive and hide
    // the service's destruction.
    const std::weak_ptr<bool> alive = alive_;
    spacer_.schedule(
        [request, search, alive] {
            HttpClient::shared().send(request, DispatchQueue::global(), [search, alive](const Result<HttpResponse>& reply) {
                // The reply is reduced to the first release's id. Any error here, or a service
                // that is gone, closes the branch with no options and the failure flag unset; in
                // this branch only the listing request below can set it.
                const auto release = ArtworkWebRequests::firstId(reply, "releases", true);
                if (!std::holds_alternative<QString>(release) || alive.expired()) {
                    finishBranch(search, {}, false);
                    return;
                }
                const HttpRequest listing = ArtworkWebRequests::coverArtArchiveListing(std::get<QString>(release));
                HttpClient::shared().send(listing, DispatchQueue::global(), [search](const Result<HttpResponse>& list) {
                    if (!list.ok()) {
                        finishBranch(search, {}, true);
                        return;
                    }
                    finishBranch(search, parseCoverArtArchiveListing(list->body), false);
                });
            });
        },
        [search] { finishBranch(search, {}, false); });
}

// Malformed JSON needs no check of its own: it gives an empty document, whose missing "images"
// member reads as an empty array, so the result is an empty list.
QList<ArtworkOption> ArtworkSearchService::parseCoverArtArchiveListing(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue images = document.object().value(QStringLiteral("images"));
    QList<ArtworkOption> options;
    for (const QJsonValue& value : images.toArray()) {
        const QJsonObject image = value.toObject();
        const auto full = ArtworkWebRequests::webUrl(image.value(QStringLiteral("image")).toString());
        if (!full) {
            continue; // not a string, not a URL, or not http(s)
        }
        ArtworkOption option;
        option.source = ArtworkSource::coverArtArchive;
        option.fullURL = full;
        const QJsonArray types = image.value(QStringLiteral("types")).toArray();
        option.label = !types.isEmpty() && types.first().isString() && !types.first().toString().isEmpty()
                           ? types.first().toString()
                           : QStringLiteral("Unknown");
        const QJsonObject thumbnails = image.value(QStringLiteral("thumbnails")).toObject();
        std::optional<QUrl> thumbnail;
        // The first usable address wins, "small" before "250". When neither is a web URL, the full
        // picture serves as its own thumbnail.
        for (const char* size : {"small", "250"}) {
            if (!thumbnail) {
                thumbnail = ArtworkWebRequests::webUrl(thumbnails.value(QLatin1String(size)).toString());
            }
        }
        option.thumbnailURL = thumbnail ? thumbnail : full;
        options << option;
    }
    return options;
}

// ---- iTunes Search

void ArtworkSearchService::searchITunes(const QString& albumTitle, const std::optional<QString>& artistName,
                                        const std::shared_ptr<Search>& search) {
    // Artist and title are joined by a space into one search term, such as "Some Band First
    // Album".
    const QString term = artistName ? *artistName + QLatin1Char(' ') + albumTitle : albumTitle;
    const HttpRequest request = ArtworkWebRequests::itunesSearch(term);
    if (!request.url.isValid()) {
        finishBranch(search, {}, false);
        return;
    }
    // Only the shared search state is captured, so the reply can arrive after the service is
    // destroyed.
    HttpClient::shared().send(request, DispatchQueue::global(), [search](const Result<HttpResponse>& reply) {
        const auto [options, failed] = parseITunesResults(reply);
        finishBranch(search, options, failed);
    });
}

// The flag reports a failed request only. A reply that arrives but is not the expected JSON gives
// no options and false.
std::pair<QList<ArtworkOption>, bool> ArtworkSearchService::parseITunesResults(const Result<HttpResponse>& reply) {
    if (!reply.ok()) {
        return {{}, true};
    }
    const QJsonValue results = QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("results"));
    QList<ArtworkOption> options;
    for (const QJsonValue& value : results.toArray()) {
        const QJsonObject result = value.toObject();
        const QJsonValue artwork = result.value(QStringLiteral("artworkUrl100"));
        if (!artwork.isString()) {
            continue;
        }
        const QJsonValue collection = result.value(QStringLiteral("collectionName"));
        const QJsonValue artist = result.value(QStringLiteral("artistName"));
        ArtworkOption option;
        option.source = ArtworkSource::iTunes;
        // The size is part of the address: a name such as 100x100bb.jpg becomes 300x300bb.jpg for
        // the grid and 1000x1000bb.jpg for the full picture. Each replace works on a fresh copy of
        // the text, so the second still finds 100x100.
        option.thumbnailURL = ArtworkWebRequests::webUrl(
            artwork.toString().replace(QStringLiteral("100x100"), QStringLiteral("300x300")));
        option.fullURL = ArtworkWebRequests::webUrl(
            artwork.toString().replace(QStringLiteral("100x100"), QStringLiteral("1000x1000")));
        option.label = (collection.isString() ? collection.toString() : QStringLiteral("Unknown")) +
                       QStringLiteral(" \u2014 ") + (artist.isString() ? artist.toString() : QString());
        // This is the size asked for in the address, not one measured from a picture.
        option.dimensions = QStringLiteral("1000x1000");
        options << option;
    }
    return {options, false};
}
