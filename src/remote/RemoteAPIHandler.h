#pragma once

#include "models/Track.h"
#include "remote/RemoteAPIResponse.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class NowPlayingSnapshot;
class PlayerManager;
class QueueManager;

// The JSON API of the remote control, for requests that passed the server's token check: the
// status, the queue and the cover are read at once, commands go to the main queue and are answered
// {"ok":true} without waiting for them. Called on the server's queue; knows no sockets or tokens.
class RemoteAPIHandler {
public:
    using Poster = std::function<void(std::function<void()>)>;

    struct Dependencies {
        PlayerManager& player;
        QueueManager& queue;
        const NowPlayingSnapshot& nowPlaying;
        Poster postToMain; // none: DispatchQueue::main()
    };

    explicit RemoteAPIHandler(Dependencies dependencies);

    // `method` exactly as received; `path` the request target with its query.
    RemoteAPIResponse handle(const QString& method, const QString& path) const;

    static QMap<QString, QString> parseQuery(const QString& query);
    static QJsonObject trackJSON(const Track& track);
    RemoteAPIResponse statusResponse() const;
    RemoteAPIResponse queueResponse() const;
    RemoteAPIResponse artworkResponse() const;
    static RemoteAPIResponse jsonResponse(int statusCode, const QJsonObject& object);

private:
    RemoteAPIResponse command(std::function<void()> command) const;
    RemoteAPIResponse commandWithParameter(const QString& route, const QMap<QString, QString>& query) const;

    PlayerManager& player_;
    QueueManager& queue_;
    const NowPlayingSnapshot& nowPlaying_;
    Poster postToMain_;
};
