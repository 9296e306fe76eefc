/*
 * Maps an HTTP method and path to a reply. GET routes read the now-playing snapshot and the queue
 * on the calling thread, and do not touch the player. POST routes become closures handed to
 * postToMain_, and the reply reports the handover, not the effect. Parameters are parsed before
 * anything is posted, so an unreadable one gets a 400 and changes nothing. Errors and the queue go
 * through jsonResponse, while the status is written directly to bytes and the artwork is sent as
 * JPEG.
 */
#include "remote/RemoteAPIHandler.h"

#include "playback/QueueManager.h"
#include "remote/NowPlayingSnapshot.h"
#include "remote/PlayerCommands.h"
#include "remote/RemoteJsonWriter.h"
#include "remote/RemoteQuery.h"
#include "shared/DispatchQueue.h"
#include "shared/Formatting.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// JSON has no NaN or infinity: such a value is written as 0.
double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");

QJsonObject errorObject(const QString& message) {
    return QJsonObject{{QStringLiteral("error"), message}};
}

// Used for an unknown path and for a wrong method alike: a GET on /api/playback/play gets this 404
// and starts nothing.
RemoteAPIResponse notFound() {
    return RemoteAPIHandler::jsonResponse(404, errorObject(QStringLiteral("not found")));
}

RemoteAPIResponse missingParameter(const QString& name) {
    return RemoteAPIHandler::jsonResponse(400, errorObject(QStringLiteral("Missing parameter: ") + name));
}

// The album artist wins over the track's own artist, and an empty name counts as missing. With an
// empty album artist and the artist "A", the result is "A".
QString artistOf(const Track& track) {
    if (track.albumArtistName && !track.albumArtistName->isEmpty()) {
        return *track.albumArtistName;
    }
    if (track.artistName && !track.artistName->isEmpty()) {
        return *track.artistName;
    }
    return QStringLiteral("Unknown Artist");
}

QString albumOf(const Track& track) {
    return track.albumTitle.value_or(QStringLiteral("Unknown Album"));
}

// trackJSON's object, its keys in the order QJsonDocument sorts them.
void writeTrack(RemoteJsonWriter& json, const Track& track) {
    // Must stay in step with trackJSON: a field added there belongs here too, at its sorted place.
    // For example, "id" comes before "isFavorite" and "title" before "trackNumber".
    json.beginObject();
    json.key("album");
    json.value(albumOf(track));
    json.key("artist");
    json.value(artistOf(track));
    json.key("duration");
    json.value(finiteOrZero(track.duration));
    json.key("formattedDuration");
    json.value(formatDuration(track.duration));
    // An absent optional field is left out, not written as null.
    if (track.genreName) {
        json.key("genre");
        json.value(*track.genreName);
    }
    json.key("id");
    json.value(static_cast<qint64>(track.id));
    json.key("isFavorite");
    json.value(track.isFavorite);
    json.key("title");
    json.value(track.title);
    if (track.trackNumber) {
        json.key("trackNumber");
        json.value(static_cast<qint64>(*track.trackNumber));
    }
    if (track.year) {
        json.key("year");
        json.value(static_cast<qint64>(*track.year));
    }
    json.endObject();
}

} // namespace

RemoteAPIHandler::RemoteAPIHandler(Dependencies dependencies)
    : player_(dependencies.player), queue_(dependencies.queue), nowPlaying_(dependencies.nowPlaying),
      postToMain_(std::move(dependencies.postToMain)) {
    // Calling an empty std::function throws, so a missing one is replaced by the main queue. A
    // caller's own function decides where and when the commands run.
    if (!postToMain_) {
        postToMain_ = [](std::function<void()> task) { DispatchQueue::main().async(std::move(task)); };
    }
}

RemoteAPIResponse RemoteAPIHandler::handle(const QString& method, const QString& path) const {
    // Routes are compared by path alone: /api/playback/seek?t=42.5 matches the seek route, and its
    // query is parsed later.
    const RemoteQuery::Target target = RemoteQuery::splitTarget(path);
    const QString& route = target.path;
    if (method == kGet) {
        if (route == QLatin1String("/api/status")) {
            return statusResponse();
        }
        if (route == QLatin1String("/api/queue")) {
            return queueResponse();
        }
        if (route == QLatin1String("/api/artwork")) {
            return artworkResponse();
        }
        return notFound();
    }
    if (method != kPost) {
        return notFound();
    }
    // The closures capture these local references and so refer to the managers themselves, not to
    // this handler. A command that runs later needs the managers alive, but not the handler.
    PlayerManager& player = player_;
    QueueManager& queue = queue_;
    // Built once, on the first POST, and shared by all handlers. That is why the entries take the
    // managers as arguments: captured ones would tie the table to the handler that came first.
    static const QMap<QString, std::function<void(PlayerManager&, QueueManager&)>> plain = {
        {QStringLiteral("/api/playback/play"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::play(p); }},
        {QStringLiteral("/api/playback/pause"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::pause(p); }},
        {QStringLiteral("/api/playback/toggle"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::togglePlayPause(p); }},
        {QStringLiteral("/api/playback/next"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::next(p); }},
        {QStringLiteral("/api/playback/previous"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::previous(p); }},
        {QStringLiteral("/api/playback/shuffle"),
         [](PlayerManager&, QueueManager& q) { PlayerCommands::toggleShuffle(q); }},
        {QStringLiteral("/api/playback/repeat"),
         [](PlayerManager&, QueueManager& q) { PlayerCommands::cycleRepeatMode(q); }},
    };
    if (const auto found = plain.constFind(route); found != plain.constEnd()) {
        // The function is copied into the closure, which runs after this call has moved on.
        return command([run = found.value(), &player, &queue] { run(player, queue); });
    }
    // An unknown POST route ends here too and gets its 404 from commandWithParameter.
    return commandWithParameter(route, parseQuery(target.query));
}

RemoteAPIResponse RemoteAPIHandler::commandWithParameter(const QString& route,
                                                         const QMap<QString, QString>& query) const {
    if (route == QLatin1String("/api/playback/seek")) {
        // An absent parameter also goes through the parser, as an empty string, so one check on
        // the result decides about the 400.
        const std::optional<double> seconds = RemoteQuery::parseDouble(query.value(QStringLiteral("t")));
        // A seek to no number is no seek; infinities reach the player, which clamps them.
        if (!seconds || std::isnan(*seconds)) {
            return missingParameter(QStringLiteral("t"));
        }
        return command(PlayerCommands::seekClosure(*seconds, player_));
    }
    if (route == QLatin1String("/api/playback/volume")) {
        const std::optional<float> level = RemoteQuery::parseFloat(query.value(QStringLiteral("level")));
        // NaN needs no test here, unlike in seek: the volume clamp turns it into 1.
        if (!level) {
            return missingParameter(QStringLiteral("level"));
        }
        return command(PlayerCommands::volumeClosure(*level, player_));
    }
    if (route == QLatin1String("/api/queue/skip")) {
        const std::optional<std::int64_t> index =
            RemoteQuery::parseInteger(query.value(QStringLiteral("index")));
        // Only the number's form is checked here. An index of 99 for a queue of three is answered
        // with 200, and playQueueIndex then ignores it.
        if (!index) {
            return missingParameter(QStringLiteral("index"));
        }
        return command(PlayerCommands::skipClosure(*index, player_, queue_));
    }
    return notFound();
}

RemoteAPIResponse RemoteAPIHandler::command(std::function<void()> command) const {
    // Handed over without waiting, so the 200 below means accepted. A client that wants the result
    // has to ask for the status afterwards.
    postToMain_(std::move(command));
    return jsonResponse(200, QJsonObject{{QStringLiteral("ok"), true}});
}

QMap<QString, QString> RemoteAPIHandler::parseQuery(const QString& query) {
    return RemoteQuery::parseQuery(query);
}

QJsonObject RemoteAPIHandler::trackJSON(const Track& track) {
    // The order here does not matter, since QJsonObject keeps its keys sorted. queueResponse adds
    // isCurrent to this object.
    QJsonObject object{
        {QStringLiteral("id"), static_cast<qint64>(track.id)},
        {QStringLiteral("title"), track.title},
        {QStringLiteral("artist"), artistOf(track)},
        {QStringLiteral("album"), albumOf(track)},
        {QStringLiteral("duration"), finiteOrZero(track.duration)},
        {QStringLiteral("formattedDuration"), formatDuration(track.duration)},
        {QStringLiteral("isFavorite"), track.isFavorite},
    };
    if (track.trackNumber) {
        object.insert(QStringLiteral("trackNumber"), static_cast<qint64>(*track.trackNumber));
    }
    if (track.year) {
        object.insert(QStringLiteral("year"), static_cast<qint64>(*track.year));
    }
    if (track.genreName) {
        object.insert(QStringLiteral("genre"), *track.genreName);
    }
    return object;
}

RemoteAPIResponse RemoteAPIHandler::statusResponse() const {
    // One copy taken under the snapshot's lock, so track, times and settings belong together and
    // the writing below holds no lock.
    const NowPlayingSnapshot::State state = nowPlaying_.state();
    // Written straight to bytes, its keys in the order QJsonDocument sorts them.
    RemoteJsonWriter json;
    json.beginObject();
    json.key("currentTime");
    json.value(finiteOrZero(state.currentTime));
    json.key("duration");
    json.value(finiteOrZero(state.duration));
    json.key("hasArtwork");
    json.value(state.hasArtwork);
    json.key("queueCount");
    // The count and the index come from the queue itself, as the snapshot does not hold them.
    json.value(static_cast<qint64>(queue_.queue().size()));
    json.key("queueIndex");
    json.value(queue_.currentIndex());
    json.key("repeat");
    json.value(repeatModeRawValue(state.repeatMode));
    json.key("shuffle");
    json.value(state.isShuffleEnabled);
    json.key("state");
    json.value(rawValue(state.playbackState));
    // Without a current track the key is missing altogether, so clients must test for it.
    if (state.currentTrack) {
        json.key("track");
        writeTrack(json, *state.currentTrack);
    }
    json.key("volume");
    // The float is widened to double on the way: 0.8f is passed on as about 0.800000012.
    json.value(finiteOrZero(state.volume));
    json.endObject();
    return {200, QStringLiteral("application/json"), json.take()};
}

RemoteAPIResponse RemoteAPIHandler::queueResponse() const {
    // The loop walks this local list, so a queue change during the reply cannot disturb it.
    const QList<Track> tracks = queue_.queue();
    const int current = queue_.currentIndex();
    QJsonArray entries;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        QJsonObject entry = trackJSON(tracks[i]);
        // Both count from 0. A current index that matches no entry, such as -1, leaves isCurrent
        // false throughout.
        entry.insert(QStringLiteral("isCurrent"), i == current);
        entries.append(entry);
    }
    return jsonResponse(
        200, QJsonObject{{QStringLiteral("tracks"), entries}, {QStringLiteral("currentIndex"), current}});
}

RemoteAPIResponse RemoteAPIHandler::artworkResponse() const {
    // QImage shares its pixels between copies, so this is cheap, and the slow encoding below runs
    // outside the snapshot's lock.
    const QImage artwork = nowPlaying_.artwork();
    // Tests the picture itself, since hasArtwork from an earlier status reply may be out of date
    // by now.
    if (artwork.isNull()) {
        return jsonResponse(404, errorObject(QStringLiteral("no artwork")));
    }
    QByteArray jpeg;
    // The buffer writes into jpeg, which is declared first so that it outlives the buffer.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    // Writing fails, for instance, when Qt has no JPEG plugin; the client then gets a 500 instead
    // of an empty picture.
    if (!writer.write(artwork) || jpeg.isEmpty()) {
        return jsonResponse(500, errorObject(QStringLiteral("encoding failed")));
    }
    return {200, QStringLiteral("image/jpeg"), jpeg};
}

RemoteAPIResponse RemoteAPIHandler::jsonResponse(int statusCode, const QJsonObject& object) {
    // Compact leaves out line breaks and indentation.
    return {statusCode, QStringLiteral("application/json"),
            QJsonDocument(object).toJson(QJsonDocument::Compact)};
}
