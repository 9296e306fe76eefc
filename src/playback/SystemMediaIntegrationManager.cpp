#include "playback/SystemMediaIntegrationManager.h"

#include "metadata/ArtworkManager.h"
#include "platform/mpris/MprisService.h"
#include "playback/PlaybackState.h"
#include "playback/PlayerManager.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <cmath>

namespace {

const QString kCoverPrefix = QStringLiteral("cover-");
const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::int64_t microseconds(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * 1e6)) : 0;
}

MprisMetadata metadataOf(const Track& track) {
    MprisMetadata m;
    m.trackId = track.id;
    m.title = track.title;
    m.lengthMicroseconds = microseconds(track.duration);
    m.artist = nonEmpty(track.artistName);
    m.album = nonEmpty(track.albumTitle);
    if (track.trackNumber && *track.trackNumber > 0) {
        m.trackNumber = static_cast<int>(*track.trackNumber);
    }
    return m;
}

bool writePng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

SystemMediaIntegrationManager& SystemMediaIntegrationManager::shared() {
    static auto* manager =
        new SystemMediaIntegrationManager(PlayerManager::shared(), ArtworkManager::shared(),
                                          Paths::cacheSubdirectory(QStringLiteral("NowPlaying")));
    return *manager;
}

SystemMediaIntegrationManager::SystemMediaIntegrationManager(PlayerManager& player, ArtworkManager& artwork,
                                                             QString coverFolder, QObject* parent)
    : QObject(parent), player_(player), artwork_(artwork), coverFolder_(std::move(coverFolder)),
      service_(std::make_unique<MprisService>()) {
    // Covers of an earlier run are of no use to anyone now.
    QDir folder(coverFolder_);
    for (const QString& name : folder.entryList({kCoverPrefix + QStringLiteral("*.png")}, QDir::Files)) {
        folder.remove(name);
    }
    setupRemoteCommands();
    setupObservers();
    // Without a session bus (or with the name taken) the desktop simply does not see us.
    service_->registerOnSessionBus();
}

SystemMediaIntegrationManager::~SystemMediaIntegrationManager() {
    NotificationCenter::defaultCenter().removeObservers(this);
    service_->setCommands({});
    replaceCoverFile({});
}

bool SystemMediaIntegrationManager::isServing() const {
    return service_->isRegistered();
}

void SystemMediaIntegrationManager::setupRemoteCommands() {
    // Each command only hands work to the player's own queue, so answering at once is right.
    MprisCommands commands;
    commands.play = [this] { player_.play(); };
    commands.pause = [this] { player_.pause(); };
    commands.playPause = [this] { togglePlayPause(); };
    commands.next = [this] { player_.next(); };
    commands.previous = [this] { player_.previous(); };
    commands.setPosition = [this](double seconds) { player_.seek(seconds); };
    commands.position = [this] { return player_.currentPosition(); };
    service_->setCommands(std::move(commands));
}

void SystemMediaIntegrationManager::togglePlayPause() {
    if (player_.playbackState() == PlaybackState::playing) {
        player_.pause();
    } else {
        player_.play();
    }
}

void SystemMediaIntegrationManager::setupObservers() {
    // The handlers run after the posting code has finished: each hops to the main queue again.
    auto& center = NotificationCenter::defaultCenter();
    const QPointer<SystemMediaIntegrationManager> self(this);
    center.addObserver(this, Notifications::trackDidChange, [self](const Notification&) {
        DispatchQueue::main().async([self] {
            if (self) {
                self->updateNowPlayingInfo();
            }
        });
    });
    center.addObserver(this, Notifications::playbackStateChanged, [self](const Notification& notification) {
        DispatchQueue::main().async([self, notification] {
            if (self) {
                self->handlePlaybackStateChanged(notification);
            }
        });
    });
    center.addObserver(this, Notifications::playbackTimeChanged, [self](const Notification& notification) {
        DispatchQueue::main().async([self, notification] {
            if (self) {
                self->handlePlaybackTimeChanged(notification);
            }
        });
    });
}

void SystemMediaIntegrationManager::handlePlaybackStateChanged(const Notification& notification) {
    // Anything but one of the three texts changes no state (and the position is read live anyway).
    const QVariant raw = notification.userInfo.value(QStringLiteral("state"));
    const std::optional<PlaybackState> state =
        raw.typeId() == QMetaType::QString ? playbackStateFromRaw(raw.toString()) : std::nullopt;
    if (!state) {
        return;
    }
    switch (*state) {
    case PlaybackState::playing:
        service_->setPlaybackStatus(kPlaying);
        break;
    case PlaybackState::paused:
        service_->setPlaybackStatus(kPaused);
        break;
    case PlaybackState::stopped:
        service_->setPlaybackStatus(kStopped);
        clearNowPlayingInfo();
        break;
    }
}

void SystemMediaIntegrationManager::handlePlaybackTimeChanged(const Notification& notification) {
    // The position itself is read live by clients; only a jump (a seek, which carries no
    // duration) is announced, as the protocol asks.
    if (!info_ || notification.userInfo.contains(QStringLiteral("duration"))) {
        return;
    }
    service_->emitSeeked(notification.userInfo.value(QStringLiteral("currentTime")).toDouble());
}

void SystemMediaIntegrationManager::updateNowPlayingInfo() {
    // The player's track, not the queue's: the queue may announce a track before the player has it.
    const std::optional<Track> track = player_.currentTrack();
    if (!track) {
        clearNowPlayingInfo();
        service_->setPlaybackStatus(kStopped);
        return;
    }
    info_ = metadataOf(*track);
    replaceCoverFile({});
    publish();
    service_->setPlaybackStatus(player_.playbackState() == PlaybackState::playing ? kPlaying : kPaused);
    loadCover(*track);
}

void SystemMediaIntegrationManager::loadCover(const Track& track) {
    const QPointer<SystemMediaIntegrationManager> self(this);
    const std::int64_t trackId = track.id;
    const std::optional<QString> album = nonEmpty(track.albumTitle);
    const std::optional<QString> artist =
        nonEmpty(track.albumArtistName) ? track.albumArtistName : nonEmpty(track.artistName);
    artwork_.loadTrackArtwork(track, [self, trackId, album,
                                      artist](const ArtworkManager::ArtworkResult& result) {
        if (!self) {
            return;
        }
        if (const QImage* image = std::get_if<QImage>(&result)) {
            self->loadArtwork(*image, trackId);
            return;
        }
        if (!album || !artist) {
            return;
        }
        self->artwork_.loadAlbumArtwork(*album, artist,
                                        [self, trackId](const ArtworkManager::ArtworkResult& albumResult) {
                                            const QImage* image = std::get_if<QImage>(&albumResult);
                                            if (self && image) {
                                                self->loadArtwork(*image, trackId);
                                            }
                                        });
    });
}

void SystemMediaIntegrationManager::loadArtwork(const QImage& image, std::int64_t trackId) {
    if (image.isNull()) {
        return;
    }
    // The run's start time in the name: a client that cached an earlier run's cover-3.png must not
    // take this run's for it.
    static const QString run = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
    const QString path = coverFolder_ + QLatin1Char('/') + kCoverPrefix + run + QLatin1Char('-') +
                         QString::number(++coverSerial_) + QStringLiteral(".png");
    const QPointer<SystemMediaIntegrationManager> self(this);
    // Encoding and writing stay off the main thread; the cover is checked against the player on return.
    DispatchQueue::global().async([self, image, path, trackId] {
        if (!writePng(image, path)) {
            return;
        }
        DispatchQueue::main().async([self, path, trackId] {
            if (self) {
                self->attachCover(path, trackId);
            } else {
                QFile::remove(path);
            }
        });
    });
}

void SystemMediaIntegrationManager::attachCover(const QString& path, std::int64_t trackId) {
    const std::optional<Track> current = player_.currentTrack();
    if (!current || current->id != trackId || !info_ || info_->trackId != trackId) {
        QFile::remove(path); // a cover for a track that is no longer playing
        return;
    }
    replaceCoverFile(path);
    info_->artUrl = QUrl::fromLocalFile(path).toString();
    publish();
}

void SystemMediaIntegrationManager::clearNowPlayingInfo() {
    info_.reset();
    replaceCoverFile({});
    publish();
}

void SystemMediaIntegrationManager::publish() {
    service_->setMetadata(info_);
}

void SystemMediaIntegrationManager::replaceCoverFile(const QString& path) {
    if (!coverFile_.isEmpty() && coverFile_ != path) {
        QFile::remove(coverFile_);
    }
    coverFile_ = path;
}
