#include "remote/RemoteAPIHandler.h"

#include "playback/QueueManager.h"
#include "remote/NowPlayingSnapshot.h"
#include "remote/PlayerCommands.h"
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

RemoteAPIResponse notFound() {
    return RemoteAPIHandler::jsonResponse(404, errorObject(QStringLiteral("not found")));
}

RemoteAPIResponse missingParameter(const QString& name) {
    return RemoteAPIHandler::jsonResponse(400, errorObject(QStringLiteral("Missing parameter: ") + name));
}

} // namespace

RemoteAPIHandler::RemoteAPIHandler(Dependencies dependencies)
    : player_(dependencies.player), queue_(dependencies.queue), nowPlaying_(dependencies.nowPlaying),
      postToMain_(std::move(dependencies.postToMain)) {
    if (!postToMain_) {
        postToMain_ = [](std::function<void()> task) { DispatchQueue::main().async(std::move(task)); };
    }
}

RemoteAPIResponse RemoteAPIHandler::handle(const QString& method, const QString& path) const {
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
    PlayerManager& player = player_;
    QueueManager& queue = queue_;
    static const QMap<QString, std::function<void(PlayerManager&, QueueManager&)>> plain = {
        {QStringLiteral("/api/playback/play"), [](PlayerManager& p, QueueManager&) { PlayerCommands::play(p); }},
        {QStringLiteral("/api/playback/pause"), [](PlayerManager& p, QueueManager&) { PlayerCommands::pause(p); }},
        {QStringLiteral("/api/playback/toggle"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::togglePlayPause(p); }},
        {QStringLiteral("/api/playback/next"), [](PlayerManager& p, QueueManager&) { PlayerCommands::next(p); }},
        {QStringLiteral("/api/playback/previous"),
         [](PlayerManager& p, QueueManager&) { PlayerCommands::previous(p); }},
        {QStringLiteral("/api/playback/shuffle"),
         [](PlayerManager&, QueueManager& q) { PlayerCommands::toggleShuffle(q); }},
        {QStringLiteral("/api/playback/repeat"),
         [](PlayerManager&, QueueManager& q) { PlayerCommands::cycleRepeatMode(q); }},
    };
    if (const auto found = plain.constFind(route); found != plain.constEnd()) {
        return command([run = found.value(), &player, &queue] { run(player, queue); });
    }
    return commandWithParameter(route, parseQuery(target.query));
}

RemoteAPIResponse RemoteAPIHandler::commandWithParameter(const QString& route,
                                                         const QMap<QString, QString>& query) const {
    if (route == QLatin1String("/api/playback/seek")) {
        const std::optional<double> seconds = RemoteQuery::parseDouble(query.value(QStringLiteral("t")));
        // A seek to no number is no seek; infinities reach the player, which clamps them.
        if (!seconds || std::isnan(*seconds)) {
            return missingParameter(QStringLiteral("t"));
        }
        return command(PlayerCommands::seekClosure(*seconds, player_));
    }
    if (route == QLatin1String("/api/playback/volume")) {
        const std::optional<float> level = RemoteQuery::parseFloat(query.value(QStringLiteral("level")));
        if (!level) {
            return missingParameter(QStringLiteral("level"));
        }
        return command(PlayerCommands::volumeClosure(*level, player_));
    }
    if (route == QLatin1String("/api/queue/skip")) {
        const std::optional<std::int64_t> index =
            RemoteQuery::parseInteger(query.value(QStringLiteral("index")));
        if (!index) {
            return missingParameter(QStringLiteral("index"));
        }
        return command(PlayerCommands::skipClosure(*index, player_, queue_));
    }
    return notFound();
}

RemoteAPIResponse RemoteAPIHandler::command(std::function<void()> command) const {
    postToMain_(std::move(command));
    return jsonResponse(200, QJsonObject{{QStringLiteral("ok"), true}});
}

QMap<QString, QString> RemoteAPIHandler::parseQuery(const QString& query) {
    return RemoteQuery::parseQuery(query);
}

QJsonObject RemoteAPIHandler::trackJSON(const Track& track) {
    QString artist = QStringLiteral("Unknown Artist");
    if (track.albumArtistName && !track.albumArtistName->isEmpty()) {
        artist = *track.albumArtistName;
    } else if (track.artistName && !track.artistName->isEmpty()) {
        artist = *track.artistName;
    }
    QJsonObject object{
        {QStringLiteral("id"), static_cast<qint64>(track.id)},
        {QStringLiteral("title"), track.title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), track.albumTitle.value_or(QStringLiteral("Unknown Album"))},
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
    const NowPlayingSnapshot::State state = nowPlaying_.state();
    QJsonObject object{
        {QStringLiteral("state"), rawValue(state.playbackState)},
        {QStringLiteral("currentTime"), finiteOrZero(state.currentTime)},
        {QStringLiteral("duration"), finiteOrZero(state.duration)},
        {QStringLiteral("volume"), finiteOrZero(state.volume)},
        {QStringLiteral("shuffle"), state.isShuffleEnabled},
        {QStringLiteral("repeat"), repeatModeRawValue(state.repeatMode)},
        {QStringLiteral("queueIndex"), queue_.currentIndex()},
        {QStringLiteral("queueCount"), static_cast<qint64>(queue_.queue().size())},
        {QStringLiteral("hasArtwork"), state.hasArtwork},
    };
    if (state.currentTrack) {
        object.insert(QStringLiteral("track"), trackJSON(*state.currentTrack));
    }
    return jsonResponse(200, object);
}

RemoteAPIResponse RemoteAPIHandler::queueResponse() const {
    const QList<Track> tracks = queue_.queue();
    const int current = queue_.currentIndex();
    QJsonArray entries;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        QJsonObject entry = trackJSON(tracks[i]);
        entry.insert(QStringLiteral("isCurrent"), i == current);
        entries.append(entry);
    }
    return jsonResponse(200, QJsonObject{{QStringLiteral("tracks"), entries},
                                         {QStringLiteral("currentIndex"), current}});
}

RemoteAPIResponse RemoteAPIHandler::artworkResponse() const {
    const QImage artwork = nowPlaying_.artwork();
    if (artwork.isNull()) {
        return jsonResponse(404, errorObject(QStringLiteral("no artwork")));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(artwork) || jpeg.isEmpty()) {
        return jsonResponse(500, errorObject(QStringLiteral("encoding failed")));
    }
    return {200, QStringLiteral("image/jpeg"), jpeg};
}

RemoteAPIResponse RemoteAPIHandler::jsonResponse(int statusCode, const QJsonObject& object) {
    return {statusCode, QStringLiteral("application/json"), QJsonDocument(object).toJson(QJsonDocument::Compact)};
}
