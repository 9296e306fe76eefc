/*
 * Finds the lyrics of a track by trying ever slower sources and reports text or an error on the
 * main queue. A fetch copies what it needs from the track and hops to a background queue, where
 * the memory cache and then the cache folder are tried. Only when both miss is the web service
 * asked, and its answer fills both caches on the way back. The mutex guards the memory cache,
 * which the lookup queue, the reply handler and clearing all touch.
 */
#include "playback/LyricsManager.h"

#include "platform/HttpClient.h"
#include "shared/CacheFileName.h"
#include "shared/DispatchQueue.h"
#include "shared/Paths.h"
#include "shared/ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
const QString kCacheFolder = QStringLiteral("LyricsCache");
}

LyricsManager& LyricsManager::shared() {
    // Never deleted, so the raw `this` held by queued lookups and pending replies stays valid
    // until the process ends.
    static LyricsManager* manager = new LyricsManager();
    return *manager;
}

LyricsManager::LyricsManager() : lyricsQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.lyrics"))) {}

LyricsManager::~LyricsManager() = default;

QString LyricsManager::cacheKey(const QString& title, const std::optional<QString>& artist) {
    // Title "Hey Now" by " Abc " becomes "abc-hey_now"; with no artist it is "-hey_now". Case and
    // outer blanks therefore do not split the cache.
    const QString key = artist.value_or(QString()).toLower().trimmed() + QLatin1Char('-') + title.toLower().trimmed();
    return QString(key).replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString LyricsManager::cacheFileName(const QString& key) { return ::cacheFileName(key, QStringLiteral("txt")); }

QString LyricsManager::cacheFilePath(const QString& key) const {
    return applicationSupportSubdirectory(kCacheFolder) + QLatin1Char('/') + cacheFileName(key);
}

std::optional<QString> LyricsManager::parseResponse(const QByteArray& body) {
    if (body.isEmpty()) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject obj = doc.object();
    // Order matters: time-stamped lyrics win over plain ones. A null or empty field is passed
    // over.
    for (const char* field : {"syncedLyrics", "plainLyrics"}) {
        const QJsonValue v = obj.value(QLatin1String(field));
        if (v.isString() && !v.toString().isEmpty()) {
            return v.toString();
        }
    }
    return std::nullopt;
}

std::optional<QString> LyricsManager::loadCachedLyrics(const QString& key) const {
    QFile file(cacheFilePath(key));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file an error instead of input awaiting
    // more bytes.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // A file that is not valid UTF-8 counts as a miss, so the service is asked and its text
    // replaces the file.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

void LyricsManager::deliver(const Completion& completion, const LyricsResult& result) {
    // Posted even from the main thread, so a completion never runs inside the caller's own call.
    DispatchQueue::main().async([completion, result] { completion(result); });
}

void LyricsManager::fetchLyrics(const Track& track, Completion completion) {
    const QString title = track.title;
    const std::optional<QString> artist = track.artistName ? track.artistName : track.albumArtistName;
    const std::optional<QString> ownLyrics = track.lyrics;
    lyricsQueue_->async([this, title, artist, ownLyrics, completion = std::move(completion)] {
        lookUp(title, artist.value_or(QString()), ownLyrics, completion);
    });
}

void LyricsManager::lookUp(const QString& title, const QString& artist, const std::optional<QString>& ownLyrics,
                           Completion completion) {
    const QString key = cacheKey(title, artist.isEmpty() ? std::nullopt : std::optional(artist));
    {
        // The lock is released before the disk is read; a hit may be delivered under it because
        // delivery only posts.
        std::lock_guard lock(cacheLock_);
        const auto hit = memoryCache_.constFind(key);
        if (hit != memoryCache_.constEnd()) {
            deliver(completion, *hit);
            return;
        }
    }
    if (const auto cached = loadCachedLyrics(key)) {
        {
            std::lock_guard lock(cacheLock_);
            memoryCache_.insert(key, *cached);
        }
        deliver(completion, *cached);
        return;
    }
    askService(key, title, artist, ownLyrics, std::move(completion));
}

void LyricsManager::askService(const QString& key, const QString& title, const QString& artist,
                               const std::optional<QString>& ownLyrics, Completion completion) {
    HttpRequest request;
    request.url = HttpClient::makeUrl(ServiceConfig::lrclibBaseUrl(), QStringLiteral("/api/get"),
                                      {{QStringLiteral("track_name"), title}, {QStringLiteral("artist_name"), artist}});
    request.headers = {{"User-Agent", "Velmora/1.0"}};
    request.timeoutSeconds = 60;
    // The track's own lyrics go into neither cache, so the next fetch asks the service again.
    auto fallback = [ownLyrics, completion] {
        if (ownLyrics && !ownLyrics->isEmpty()) {
            deliver(completion, *ownLyrics);
        } else {
            deliver(completion, LyricsError{LyricsError::Kind::NoResults, {}});
        }
    };
    if (!request.url.isValid()) {
        fallback();
        return;
    }
    HttpClient::shared().send(request, DispatchQueue::global(), [this, key, fallback, completion](Result<HttpResponse> r) {
        // A failed request and a reply without usable text end alike, in the fallback.
        const std::optional<QString> lyrics = r.ok() ? parseResponse(r->body) : std::nullopt;
        if (!lyrics) {
            fallback();
            return;
        }
        {
            std::lock_guard lock(cacheLock_);
            memoryCache_.insert(key, *lyrics);
        }
        // QSaveFile puts the file in place only on commit, so a reader never sees half a text. If
        // writing fails, the memory copy and the delivery still stand.
        QSaveFile file(cacheFilePath(key));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(lyrics->toUtf8());
            file.commit();
        }
        deliver(completion, *lyrics);
    });
}

void LyricsManager::clearCache() {
    {
        std::lock_guard lock(cacheLock_);
        memoryCache_.clear();
    }
    const QString folder = applicationSupportSubdirectory(kCacheFolder);
    QDir(folder).removeRecursively();
    // The empty folder is put back because QSaveFile does not create missing directories.
    QDir().mkpath(folder);
}
