#pragma once

#include "platform/mpris/MprisTypes.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class ArtworkManager;
class MprisService;
class PlayerManager;
struct Notification;
struct Track;

// Connects the player to the desktop's media controls over MPRIS: media keys and the shell's
// now-playing controls call the player, and the playing track, its cover and the playback state are
// published as the player reports them. Without a session bus it does nothing visible. Main thread.
class SystemMediaIntegrationManager : public QObject {
    Q_OBJECT
public:
    // Over the shared player and artwork manager; covers go to the cache folder "NowPlaying".
    static SystemMediaIntegrationManager& shared();

    SystemMediaIntegrationManager(PlayerManager& player, ArtworkManager& artwork, QString coverFolder,
                                  QObject* parent = nullptr);
    ~SystemMediaIntegrationManager() override;

    bool isServing() const;
    const MprisService& service() const { return *service_; }

private:
    void setupRemoteCommands();
    void setupObservers();
    void handlePlaybackStateChanged(const Notification& notification);
    void handlePlaybackTimeChanged(const Notification& notification);
    void updateNowPlayingInfo();
    void loadCover(const Track& track);
    void loadArtwork(const QImage& image, std::int64_t trackId);
    void attachCover(const QString& path, std::int64_t trackId);
    void clearNowPlayingInfo();
    void publish();
    void replaceCoverFile(const QString& path);
    void togglePlayPause();

    PlayerManager& player_;
    ArtworkManager& artwork_;
    const QString coverFolder_;
    std::unique_ptr<MprisService> service_;
    // What is published; none while nothing is.
    std::optional<MprisMetadata> info_;
    QString coverFile_;
    // Numbers each cover file, so a client never mistakes a new cover for one it cached.
    std::uint64_t coverSerial_ = 0;
};
