/*
 * Builds the playing stack in two stages. The constructor makes the database, preferences and
 * Last.fm manager; startPlayer() adds the queue, output, player and the managers that watch them,
 * each after the objects it is given. Until then services() hands out null for those later parts.
 * Its pointers are borrowed and end with this object.
 */
#include "support/BenchPlayerStack.h"

#include "audio/output/OfflineOutputBackend.h"
#include "playback/QueueTrackLoader.h"
#include "shared/DispatchQueue.h"

#include <QDir>
#include <QFile>

BenchPlayerStack::BenchPlayerStack() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", dir.filePath("config")) + "/Velmora";
    QDir().mkpath(config);
    QFile conf(config + "/services.conf");
    if (conf.open(QIODevice::WriteOnly)) {
        conf.write("lrclib.baseUrl = http://127.0.0.1:9\n"); // refused at once: the track's own lyrics show
    }
    conf.close();
    db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
    preferences = std::make_unique<Preferences>(dir.filePath("preferences.json"), 0.5);
    lastFM = std::make_unique<LastFMManager>(LastFMManager::Settings{},
                                             LastFMManager::Services{*db, *preferences, keychain, HttpClient::shared()});
}

BenchPlayerStack::~BenchPlayerStack() {
    stopPlayer();
    // Both were built on the player, so they go before it, and playback has already stopped by
    // then.
    progress.reset();
    nowPlaying.reset();
    player.reset();
}

void BenchPlayerStack::startPlayer(int rate) {
    // The loader keeps this pointer and reads db when called, so the stack must stay at one
    // address; copying is deleted.
    queue = std::make_unique<QueueManager>(
        *preferences, [this](const QList<std::int64_t>& ids) { return QueueTrackLoader::load(*db, ids); });
    output = AudioOutput::create(std::make_unique<OfflineOutputBackend>(), rate).value();
    player = std::make_unique<PlayerManager>(
        PlayerManager::Dependencies{*queue, *db, *preferences, output, nullptr, effects, *lastFM});
    artwork = std::make_unique<ArtworkManager>(*db);
    nowPlaying =
        std::make_unique<NowPlayingManager>(NowPlayingManager::Dependencies{*player, *queue, *artwork, lyrics, *db});
    progress = std::make_unique<PlaybackProgressManager>(*player, *queue);
}

void BenchPlayerStack::stopPlayer() {
    // The destructor comes here even when startPlayer() was never called.
    if (player) {
        player->stop();
        // An empty task: once it has run, the work queued ahead of it is done.
        player->playerQueue().sync([] {});
    }
}

AppServices BenchPlayerStack::services() const {
    AppServices s;
    s.database = db.get();
    s.preferences = preferences.get();
    s.nowPlaying = nowPlaying.get();
    s.player = player.get();
    s.queue = queue.get();
    s.progress = progress.get();
    s.artwork = artwork.get();
    return s;
}
