#pragma once

#include "metadata/ArtworkError.h"
#include "platform/HttpClient.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// The requests the artwork lookup and the candidate search send to MusicBrainz, the Cover Art
// Archive, fanart, TheAudioDB and iTunes, and the readers of their replies. Replies are outside input:
// JSON and images are size-limited, image URLs must be http or https, images are decoded by content.
class ArtworkWebRequests {
public:
    template <class T> using Outcome = std::variant<T, ArtworkError>;

    static constexpr qint64 kMaxJsonBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
    static constexpr double kTimeoutSeconds = 60;

    // "Velmora/1.0 ( contact )"; MusicBrainz is asked only with a contact.
    static QString userAgent(const QString& contact);
    // A quoted phrase of the search syntax; "\" and "\"" inside get a backslash.
    static QString phrase(const QString& value);
    static QString releaseQuery(const QString& title, const std::optional<QString>& artist);

    static HttpRequest releaseSearch(const QString& title, const std::optional<QString>& artist);
    static HttpRequest artistSearch(const QString& name);
    static HttpRequest coverArtArchiveFront(const QString& releaseId);
    static HttpRequest coverArtArchiveListing(const QString& releaseId);
    static HttpRequest fanartImages(const QString& artistId, const QString& key);
    static HttpRequest theAudioDbSearch(const QString& name, const QString& key);
    static HttpRequest itunesSearch(const QString& term);
    // Empty URL when `url` is not http or https.
    static HttpRequest image(const QUrl& url);

    static bool isWebUrl(const QUrl& url);
    // A web URL from reply text, or nothing.
    static std::optional<QUrl> webUrl(const QString& text);

    // The first element's "id" of the array `member` (MusicBrainz "releases" or "artists").
    static Outcome<QString> firstId(const Result<HttpResponse>& reply, const char* member, bool strict);
    static Outcome<QUrl> fanartImageUrl(const Result<HttpResponse>& reply);
    static Outcome<QUrl> theAudioDbImageUrl(const Result<HttpResponse>& reply);
    // The body decoded by its content; a transport error, no body or no image give the Part's errors.
    static Outcome<QImage> decodeImage(const Result<HttpResponse>& reply);
    static std::optional<QImage> decodeImageData(const QByteArray& data);
};
