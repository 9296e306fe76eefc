#pragma once

#include "metadata/ArtworkManager.h"
#include "platform/mpris/MprisTypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MprisService;
class PlayerManager;
class QueueManager;
struct Notification;
struct Track;

// Connects the player to the desktop's media controls over MPRIS: media keys and the shell's
// now-playing controls call the player and the queue (volume, repeat, shuffle, opening a file), and the
// playing track, its cover, the playback state and those settings are published as they change.
// Without a session bus it does nothing visible. Main thread.
class SystemMediaIntegrationManager : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        PlayerManager& player;
        QueueManager& queue;
        ArtworkManager& artwork;
        QString coverFolder;
        // Opens files from outside the library as a launch does; none: the desktop cannot open files.
        std::function<void(const QList<QUrl>&)> openFiles;
    };

    // Over the shared player, queue and artwork manager; covers go to the cache folder "NowPlaying";
    // files are opened by the shared ExternalTrackManager.
    static SystemMediaIntegrationManager& shared();

    explicit SystemMediaIntegrationManager(Dependencies dependencies, QObject* parent = nullptr);
    ~SystemMediaIntegrationManager() override;

    bool isServing() const;
    const MprisService& service() const { return *service_; }

private:
    void setupRemoteCommands();
    void setupObservers();
    void handlePlaybackStateChanged(const Notification& notification);
    void handlePlaybackTimeChanged(const Notification& notification);
    std::optional<Track> shownTrack() const;
    void updateNowPlayingInfo();
    // Publishes the answer's image, or asks the next source for the track.
    ArtworkManager::Completion coverOrElse(const Track& track,
                                           void (SystemMediaIntegrationManager::*next)(const Track&));
    void loadCover(const Track& track);
    void loadAlbumCover(const Track& track);
    void loadFolderCover(const Track& track);
    void loadArtwork(const QImage& image, std::int64_t trackId);
    void attachCover(const QString& path, std::int64_t trackId);
    void clearNowPlayingInfo();
    void publish();
    void replaceCoverFile(const QString& path);
    void togglePlayPause();

    PlayerManager& player_;
    QueueManager& queue_;
    ArtworkManager& artwork_;
    const QString coverFolder_;
    const std::function<void(const QList<QUrl>&)> openFiles_;
    std::unique_ptr<MprisService> service_;
    // What is published; none while nothing is.
    std::optional<MprisMetadata> info_;
    QString coverFile_;
    // Numbers each cover file, so a client never mistakes a new cover for one it cached.
    std::uint64_t coverSerial_ = 0;
};
