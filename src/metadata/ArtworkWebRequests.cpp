/*
 * Builds the HTTP requests for the artwork services and turns their replies into an id, an image
 * URL or an image. Nothing is sent from here: a caller passes a built request to HttpClient and
 * hands the reply to the matching reader. The request builders go through get, which sets the
 * timeout and the body limit. Readers return either the value or an ArtworkError, and image
 * addresses found in replies pass through webUrl before they are handed on.
 */
#include "metadata/ArtworkWebRequests.h"

#include "shared/ServiceConfig.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Strict parsing leaves the URL invalid when the configured base is malformed, instead of
// repairing it. No error is returned, so callers have to test url.isValid() before they send.
HttpRequest get(const QString& url, qint64 limit) {
    HttpRequest request;
    request.url = QUrl(url, QUrl::StrictMode);
    request.timeoutSeconds = ArtworkWebRequests::kTimeoutSeconds;
    request.maxBodyBytes = limit;
    return request;
}

// The paths appended to a base start with a slash, so a base ending in "//" would otherwise give
// three in a row.
QString trimmedBase(QString base) {
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

// The query is encoded as a whole, quotes, colons and spaces included, so an ampersand in a title
// cannot start a new URL parameter.
HttpRequest musicBrainz(const QString& path, const QString& query) {
    HttpRequest request = get(trimmedBase(ServiceConfig::musicBrainzBaseUrl()) + path + QStringLiteral("?query=") +
                                  HttpClient::percentEncode(query) + QStringLiteral("&fmt=json"),
                              ArtworkWebRequests::kMaxJsonBytes);
    request.headers.append({"User-Agent", ArtworkWebRequests::userAgent(ServiceConfig::musicBrainzContact()).toUtf8()});
    return request;
}

// Broken JSON and valid JSON that is not an object both give nothing; a caller that must tell them
// apart has to parse again, as firstId does.
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

ArtworkError networkError(const Result<HttpResponse>& reply) {
    return ArtworkError{ArtworkError::Kind::NetworkError, reply.errorMessage()};
}

ArtworkError error(ArtworkError::Kind kind) { return ArtworkError{kind, {}}; }

// The first element of an array of objects, when the member is one and not empty.
std::optional<QJsonObject> firstObject(const QJsonObject& object, const char* member) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isArray() || value.toArray().isEmpty() || !value.toArray().first().isObject()) {
        return std::nullopt;
    }
    return value.toArray().first().toObject();
}

} // namespace

QString ArtworkWebRequests::userAgent(const QString& contact) {
    return QStringLiteral("Velmora/1.0 ( ") + contact + QStringLiteral(" )");
}

QString ArtworkWebRequests::phrase(const QString& value) {
    QString escaped = value;
    // Backslashes have to be doubled first. For a"b the result is a\"b; in the other order the
    // backslash added before the quote would be doubled too, and the quote would end the phrase.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A title "Blue" by "Ann" gives release:"Blue" AND artist:"Ann"; without an artist only the first
// part is sent.
QString ArtworkWebRequests::releaseQuery(const QString& title, const std::optional<QString>& artist) {
    QString query = QStringLiteral("release:") + phrase(title);
    if (artist) {
        query += QStringLiteral(" AND artist:") + phrase(*artist);
    }
    return query;
}

HttpRequest ArtworkWebRequests::releaseSearch(const QString& title, const std::optional<QString>& artist) {
    return musicBrainz(QStringLiteral("/release/"), releaseQuery(title, artist));
}

HttpRequest ArtworkWebRequests::artistSearch(const QString& name) {
    return musicBrainz(QStringLiteral("/artist/"), name);
}

// The reply is the picture itself, so it gets the image limit of 20 MiB, while the listing below
// is JSON and gets 2 MiB.
HttpRequest ArtworkWebRequests::coverArtArchiveFront(const QString& releaseId) {
    return get(trimmedBase(ServiceConfig::coverArtArchiveBaseUrl()) + QStringLiteral("/release/") +
                   HttpClient::percentEncode(releaseId) + QStringLiteral("/front-500"),
               kMaxImageBytes);
}

HttpRequest ArtworkWebRequests::coverArtArchiveListing(const QString& releaseId) {
    return get(trimmedBase(ServiceConfig::coverArtArchiveBaseUrl()) + QStringLiteral("/release/") +
                   HttpClient::percentEncode(releaseId),
               kMaxJsonBytes);
}

HttpRequest ArtworkWebRequests::fanartImages(const QString& artistId, const QString& key) {
    return get(trimmedBase(ServiceConfig::fanartBaseUrl()) + QStringLiteral("/v3/music/") +
                   HttpClient::percentEncode(artistId) + QStringLiteral("?api_key=") + HttpClient::percentEncode(key),
               kMaxJsonBytes);
}

// This service takes its key as a part of the path, not as a query parameter, so it is encoded
// like the name.
HttpRequest ArtworkWebRequests::theAudioDbSearch(const QString& name, const QString& key) {
    return get(trimmedBase(ServiceConfig::theAudioDbBaseUrl()) + QStringLiteral("/api/v1/json/") +
                   HttpClient::percentEncode(key) + QStringLiteral("/search.php?s=") + HttpClient::percentEncode(name),
               kMaxJsonBytes);
}

HttpRequest ArtworkWebRequests::itunesSearch(const QString& term) {
    return get(trimmedBase(ServiceConfig::itunesBaseUrl()) + QStringLiteral("/search?term=") +
                   HttpClient::percentEncode(term) + QStringLiteral("&entity=album&limit=10"),
               kMaxJsonBytes);
}

HttpRequest ArtworkWebRequests::image(const QUrl& url) {
    // The request starts with an empty and so invalid URL, which stays in place when the given
    // address is refused.
    HttpRequest request = get(QString(), kMaxImageBytes);
    if (isWebUrl(url)) {
        request.url = url;
    }
    return request;
}

bool ArtworkWebRequests::isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Text that is empty, as QJsonValue::toString gives for a missing or non-string member, ends up as
// nothing here, so callers need no type check first.
std::optional<QUrl> ArtworkWebRequests::webUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return isWebUrl(url) ? std::optional(url) : std::nullopt;
}

// The checks run from the transport inwards: request, body, JSON, member, id. With strict set, an
// empty body gives NoData and text such as "<html>" gives ParsingError; without it both give
// NoResults. A transport failure is a NetworkError in either mode.
ArtworkWebRequests::Outcome<QString> ArtworkWebRequests::firstId(const Result<HttpResponse>& reply,
                                                                 const char* member, bool strict) {
    // The release search tells its failures apart; the artist search reports every one as no result.
    if (!reply.ok()) {
        return networkError(reply);
    }
    if (reply->body.isEmpty()) {
        return error(strict ? ArtworkError::Kind::NoData : ArtworkError::Kind::NoResults);
    }
    const auto object = jsonObject(reply->body);
    if (!object) {
        // The body is parsed a second time to learn why it was refused. Valid JSON of another
        // shape, such as an array at the top, counts as NoResults even when strict.
        QJsonParseError parse;
        QJsonDocument::fromJson(reply->body, &parse);
        const bool notJson = parse.error != QJsonParseError::NoError;
        return error(strict && notJson ? ArtworkError::Kind::ParsingError : ArtworkError::Kind::NoResults);
    }
    const auto first = firstObject(*object, member);
    if (!first || !first->value(QStringLiteral("id")).isString()) {
        return error(ArtworkError::Kind::NoResults);
    }
    return first->value(QStringLiteral("id")).toString();
}

ArtworkWebRequests::Outcome<QUrl> ArtworkWebRequests::fanartImageUrl(const Result<HttpResponse>& reply) {
    if (!reply.ok()) {
        return networkError(reply);
    }
    const auto object = jsonObject(reply->body);
    if (!object) {
        return error(ArtworkError::Kind::ParsingError);
    }
    // Members are tried in order of preference and only the first element of each is looked at.
    // When "artistthumb" is missing, empty or starts with an unusable URL, "hdmusiclogo" gets its
    // turn.
    for (const char* member : {"artistthumb", "hdmusiclogo"}) {
        if (const auto first = firstObject(*object, member)) {
            if (const auto url = webUrl(first->value(QStringLiteral("url")).toString())) {
                return *url;
            }
        }
    }
    return error(ArtworkError::Kind::NoResults);
}

ArtworkWebRequests::Outcome<QUrl> ArtworkWebRequests::theAudioDbImageUrl(const Result<HttpResponse>& reply) {
    if (!reply.ok()) {
        return networkError(reply);
    }
    const auto object = jsonObject(reply->body);
    // A body that is not a JSON object and one whose "artists" is null or empty are treated alike,
    // as no result; fanartImageUrl reports the former as a parsing error.
    const auto artist = object ? firstObject(*object, "artists") : std::nullopt;
    if (!artist) {
        return error(ArtworkError::Kind::NoResults);
    }
    // The three fields belong to the same artist; the first that holds a web URL is taken, so a
    // fanart or banner picture is used only without a usable thumb.
    for (const char* field : {"strArtistThumb", "strArtistFanart", "strArtistBanner"}) {
        if (const auto url = webUrl(artist->value(QLatin1String(field)).toString())) {
            return *url;
        }
    }
    return error(ArtworkError::Kind::NoResults);
}

std::optional<QImage> ArtworkWebRequests::decodeImageData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // By content, whatever the URL or the reply's type says; the reader's allocation limit stays.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    return image.isNull() ? std::nullopt : std::optional(image);
}

// An empty body and a body that is no readable picture both end as NoData, so a caller cannot tell
// them apart.
ArtworkWebRequests::Outcome<QImage> ArtworkWebRequests::decodeImage(const Result<HttpResponse>& reply) {
    if (!reply.ok()) {
        return networkError(reply);
    }
    if (reply->body.isEmpty()) {
        return error(ArtworkError::Kind::NoData);
    }
    if (auto image = decodeImageData(reply->body)) {
        return *image;
    }
    return error(ArtworkError::Kind::NoData);
}
