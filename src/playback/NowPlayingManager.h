#pragma once

#include "models/Track.h"
#include "playback/LoadingState.h"
#include "playback/PlaybackState.h"
#include "playback/RepeatMode.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class ArtworkManager;
class DatabaseManager;
class DispatchQueue;
class LyricsManager;
class PlayerManager;
class QueueManager;
struct Notification;

// One main-thread picture of playback for the views: mirrors of the player (track, state, volume)
// and of the queue (list, index, shuffle, repeat), plus what only the views need: the current
// track's artwork with its dominant colour, and its lyrics, each with a loading state. It follows
// the engine's notices and never starts, stops or changes playback itself.
//
// Every published field is written on the main thread only; `artwork` is none when null and
// `dominantColor` none without artwork.
class NowPlayingManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<Track> currentTrack READ currentTrack NOTIFY currentTrackChanged)
    Q_PROPERTY(QImage artwork READ artwork NOTIFY artworkChanged)
    Q_PROPERTY(std::optional<QColor> dominantColor READ dominantColor NOTIFY dominantColorChanged)
    Q_PROPERTY(LoadingState artworkState READ artworkState NOTIFY artworkStateChanged)
    Q_PROPERTY(std::optional<QString> lyrics READ lyrics NOTIFY lyricsChanged)
    Q_PROPERTY(LoadingState lyricsState READ lyricsState NOTIFY lyricsStateChanged)
    Q_PROPERTY(PlaybackState playbackState READ playbackState NOTIFY playbackStateChanged)
    Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool isShuffleEnabled READ isShuffleEnabled NOTIFY isShuffleEnabledChanged)
    Q_PROPERTY(RepeatMode repeatMode READ repeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(QList<Track> queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(int currentTrackIndex READ currentTrackIndex NOTIFY currentTrackIndexChanged)

public:
    struct Dependencies {
        PlayerManager& player;
        QueueManager& queue;
        ArtworkManager& artwork;
        LyricsManager& lyrics;
        DatabaseManager& database; // re-reads the current track when its favourite flag changes
    };

    // Creating the shared instance creates the shared player and queue (the saved queue comes
    // back). Main thread only, once the application object exists.
    static NowPlayingManager& shared();
    explicit NowPlayingManager(Dependencies dependencies, QObject* parent = nullptr);
    ~NowPlayingManager() override;

    const std::optional<Track>& currentTrack() const { return currentTrack_; }
    const QImage& artwork() const { return artwork_; }
    const std::optional<QColor>& dominantColor() const { return dominantColor_; }
    const LoadingState& artworkState() const { return artworkState_; }
    const std::optional<QString>& lyrics() const { return lyrics_; }
    const LoadingState& lyricsState() const { return lyricsState_; }
    PlaybackState playbackState() const { return playbackState_; }
    float volume() const { return volume_; }
    bool isShuffleEnabled() const { return isShuffleEnabled_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    const QList<Track>& queue() const { return queue_; }
    int currentTrackIndex() const { return currentTrackIndex_; }

    // Main thread. With force false a shown artwork (or lyrics) is kept and nothing is loaded.
    void loadArtwork(bool force);
    void loadLyrics(bool force);
    // Warms the artwork caches for the track that would play next.
    void prefetchNextArtwork();
    void clearArtworkAndLyrics();
    // Re-reads the current track's row (after a rating or tag write) and publishes it if that track
    // is still current when the row arrives. Outside files have no row and are left as they are.
    void reloadCurrentTrack();

Q_SIGNALS:
    void currentTrackChanged();
    void artworkChanged();
    void dominantColorChanged();
    void artworkStateChanged();
    void lyricsChanged();
    void lyricsStateChanged();
    void playbackStateChanged();
    void volumeChanged();
    void isShuffleEnabledChanged();
    void repeatModeChanged();
    void queueChanged();
    void currentTrackIndexChanged();

private:
    // A load answers only while it is the newest of its kind and its track is still current.
    struct LoadTicket {
        std::uint64_t generation;
        std::int64_t trackId;
    };

    void setupObservers();
    void syncState();

    void handleTrackDidChange();
    void handlePlaybackStateChanged(const Notification& notification);
    void handleVolumeChanged(const Notification& notification);
    void handleQueueDidChange();
    void handleRepeatModeChanged(const Notification& notification);
    void handleShuffleModeChanged(const Notification& notification);
    void handleArtworkDidLoad(const Notification& notification);
    void handleArtworkDidChange(const Notification& notification);
    void handleLyricsDidLoad(const Notification& notification);
    void handleTrackFavoriteChanged(const Notification& notification);
    void handleTrackMetadataChanged(const Notification& notification);

    void loadAlbumArtwork(const Track& track, LoadTicket ticket);
    // A fresh row of the current track; with `reloadArtwork`, its picture is loaded again once it came.
    void reloadTrack(std::int64_t trackId, bool reloadArtwork = false);
    bool isCurrent(LoadTicket ticket, std::uint64_t newestGeneration) const;
    bool isCurrentTrack(std::int64_t trackId) const;
    void updateDominantColor();

    void setCurrentTrack(std::optional<Track> track);
    void setArtwork(const QImage& image);
    void setDominantColor(const std::optional<QColor>& color);
    void setArtworkState(const LoadingState& state);
    void setLyrics(const std::optional<QString>& lyrics);
    void setLyricsState(const LoadingState& state);
    void setPlaybackState(PlaybackState state);
    void setVolume(float volume);
    void setShuffleEnabled(bool enabled);
    void setRepeatMode(RepeatMode mode);
    void setQueue(const QList<Track>& queue);
    void setCurrentTrackIndex(int index);

    // Published (main thread).
    std::optional<Track> currentTrack_;
    QImage artwork_;
    std::optional<QColor> dominantColor_;
    LoadingState artworkState_;
    std::optional<QString> lyrics_;
    LoadingState lyricsState_;
    PlaybackState playbackState_ = PlaybackState::stopped;
    float volume_ = 0.8f;
    bool isShuffleEnabled_ = false;
    RepeatMode repeatMode_ = RepeatMode::Off;
    QList<Track> queue_;
    int currentTrackIndex_ = -1;

    PlayerManager& playerManager_;
    QueueManager& queueManager_;
    ArtworkManager& artworkManager_;
    LyricsManager& lyricsManager_;
    DatabaseManager& database_;

    // Main thread: the newest artwork and lyrics loads.
    std::uint64_t artworkGeneration_ = 0;
    std::uint64_t lyricsGeneration_ = 0;

    // Cleared first on destruction, so work still queued on nowPlayingQueue_ finds no manager.
    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<DispatchQueue> nowPlayingQueue_; // last: runs out before the fields above go
};
