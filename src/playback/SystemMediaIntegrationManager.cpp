#include "playback/SystemMediaIntegrationManager.h"

#include "library/ExternalTrackManager.h"
#include "metadata/ArtworkManager.h"
#include "models/PlayableTrackPath.h"
#include "platform/mpris/MprisService.h"
#include "playback/PlaybackState.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

const QString kCoverPrefix = QStringLiteral("cover-");
const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");
constexpr double kTopRating = 5.0; // ratings are stars, 0…5
constexpr std::int64_t kLastYear = 9999; // the date form has four digits for the year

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
    m.albumArtist = nonEmpty(track.albumArtistName);
    m.genre = nonEmpty(track.genreName);
    if (track.year && *track.year > 0 && *track.year <= kLastYear) {
        m.year = static_cast<int>(*track.year);
    }
    if (track.trackNumber && *track.trackNumber > 0) {
        m.trackNumber = static_cast<int>(*track.trackNumber);
    }
    // A name that is not UTF-8 stays percent-encoded: decoding it would put "?" in place of its bytes.
    const QString path = PlayableTrackPath::of(track);
    const QUrl url = FilePathCodec::fileUrl(path);
    m.url = FilePathCodec::holdsRawBytes(path) ? QString::fromLatin1(url.toEncoded()) : url.toString();
    if (track.rating) {
        m.userRating = std::clamp(double(*track.rating) / kTopRating, 0.0, 1.0);
    }
    return m;
}

// The queue's repeat modes as the protocol's loop states, both ways.
constexpr std::array kLoopStatusOfRepeatMode{std::pair{RepeatMode::Off, MprisLoopStatus::none},
                                             std::pair{RepeatMode::One, MprisLoopStatus::track},
                                             std::pair{RepeatMode::All, MprisLoopStatus::playlist}};

MprisLoopStatus loopStatusOf(RepeatMode mode) {
    for (const auto& [repeat, loop] : kLoopStatusOfRepeatMode) {
        if (repeat == mode) {
            return loop;
        }
    }
    return MprisLoopStatus::none;
}

RepeatMode repeatModeOf(MprisLoopStatus status) {
    for (const auto& [repeat, loop] : kLoopStatusOfRepeatMode) {
        if (loop == status) {
            return repeat;
        }
    }
    return RepeatMode::Off;
}

bool writePng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

SystemMediaIntegrationManager& SystemMediaIntegrationManager::shared() {
    static auto* manager = new SystemMediaIntegrationManager(
        {PlayerManager::shared(), QueueManager::shared(), ArtworkManager::shared(),
         Paths::cacheSubdirectory(QStringLiteral("NowPlaying")),
         [](const QList<QUrl>& urls) { ExternalTrackManager::shared().openFiles(urls); }});
    return *manager;
}

SystemMediaIntegrationManager::SystemMediaIntegrationManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), player_(dependencies.player), queue_(dependencies.queue),
      artwork_(dependencies.artwork), coverFolder_(std::move(dependencies.coverFolder)),
      openFiles_(std::move(dependencies.openFiles)), service_(std::make_unique<MprisService>()) {
    // Covers of an earlier run are of no use to anyone now.
    QDir folder(coverFolder_);
    for (const QString& name : folder.entryList({kCoverPrefix + QStringLiteral("*.png")}, QDir::Files)) {
        folder.remove(name);
    }
    setupRemoteCommands();
    setupObservers();
    // Without a session bus (or with the name taken) the desktop simply does not see us.
    service_->registerOnSessionBus();
    // Made once the window is up, the manager may find a track the launch's files already started,
    // or the restored queue's current track.
    if (shownTrack()) {
        updateNowPlayingInfo();
    }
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
    commands.stop = [this] { player_.stop(); };
    commands.volume = [this] { return double(player_.volume()); };
    commands.setVolume = [this](double volume) { player_.setVolume(float(volume)); };
    commands.loopStatus = [this] { return loopStatusOf(queue_.repeatMode()); };
    commands.setLoopStatus = [this](MprisLoopStatus status) { queue_.setRepeatMode(repeatModeOf(status)); };
    commands.shuffle = [this] { return queue_.isShuffleEnabled(); };
    commands.setShuffle = [this](bool enabled) { queue_.setShuffleEnabled(enabled); };
    if (openFiles_) {
        // As a launch with that one file: played at once when the player is stopped, else listed.
        commands.openFile = [this](const QUrl& file) { openFiles_({file}); };
    }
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
    using Handler = std::function<void(SystemMediaIntegrationManager&, const Notification&)>;
    const QPointer<SystemMediaIntegrationManager> self(this);
    const auto observe = [this, self](const QString& name, Handler handler) {
        NotificationCenter::defaultCenter().addObserver(
            this, name, [self, handler](const Notification& notification) {
                DispatchQueue::main().async([self, handler, notification] {
                    if (self) {
                        handler(*self, notification);
                    }
                });
            });
    };
    observe(Notifications::trackDidChange, [](auto& me, const Notification&) { me.updateNowPlayingInfo(); });
    observe(Notifications::playbackStateChanged,
            [](auto& me, const Notification& notification) { me.handlePlaybackStateChanged(notification); });
    observe(Notifications::playbackTimeChanged,
            [](auto& me, const Notification& notification) { me.handlePlaybackTimeChanged(notification); });
    // Changes made elsewhere (the window, a script, the saved queue) reach the desktop's controls too.
    observe(Notifications::volumeChanged,
            [](auto& me, const Notification&) { me.service_->announceVolume(); });
    observe(Notifications::repeatModeChanged,
            [](auto& me, const Notification&) { me.service_->announceLoopStatus(); });
    observe(Notifications::shuffleModeChanged,
            [](auto& me, const Notification&) { me.service_->announceShuffle(); });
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
        // The queue's current track stays on show (as in the window), so its metadata does too.
        updateNowPlayingInfo();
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

std::optional<Track> SystemMediaIntegrationManager::shownTrack() const {
    // The player's track while it has one (the queue may announce a track before the player has it);
    // stopped, the queue's current track, which the window shows too and Play would start.
    if (std::optional<Track> playing = player_.currentTrack()) {
        return playing;
    }
    return queue_.currentTrack();
}

void SystemMediaIntegrationManager::updateNowPlayingInfo() {
    const bool playerHasTrack = player_.currentTrack().has_value();
    const std::optional<Track> track = shownTrack();
    if (!track) {
        clearNowPlayingInfo();
        service_->setPlaybackStatus(kStopped);
        return;
    }
    const bool sameTrack = info_ && info_->trackId == track->id;
    const std::optional<QString> keptCover = sameTrack ? info_->artUrl : std::nullopt;
    info_ = metadataOf(*track);
    if (keptCover) {
        info_->artUrl = keptCover; // a stop keeps the cover already shown
    } else {
        replaceCoverFile({});
    }
    publish();
    if (!playerHasTrack) {
        service_->setPlaybackStatus(kStopped);
    } else {
        service_->setPlaybackStatus(player_.playbackState() == PlaybackState::playing ? kPlaying : kPaused);
    }
    if (!keptCover) {
        loadCover(*track);
    }
}

ArtworkManager::Completion
SystemMediaIntegrationManager::coverOrElse(const Track& track,
                                           void (SystemMediaIntegrationManager::*next)(const Track&)) {
    return [self = QPointer(this), track, next](const ArtworkManager::ArtworkResult& result) {
        if (!self) {
            return;
        }
        if (const QImage* image = std::get_if<QImage>(&result)) {
            self->loadArtwork(*image, track.id);
        } else {
            (self.data()->*next)(track);
        }
    };
}

void SystemMediaIntegrationManager::loadCover(const Track& track) {
    artwork_.loadTrackArtwork(track, coverOrElse(track, &SystemMediaIntegrationManager::loadAlbumCover));
}

void SystemMediaIntegrationManager::loadAlbumCover(const Track& track) {
    const std::optional<QString> album = nonEmpty(track.albumTitle);
    const std::optional<QString> artist =
        nonEmpty(track.albumArtistName) ? track.albumArtistName : nonEmpty(track.artistName);
    if (!album || !artist) {
        loadFolderCover(track);
        return;
    }
    artwork_.loadAlbumArtwork(*album, artist,
                              coverOrElse(track, &SystemMediaIntegrationManager::loadFolderCover));
}

void SystemMediaIntegrationManager::loadFolderCover(const Track& track) {
    // The album lookup knows only the library's albums and their folders; a file opened from outside
    // the library may still have its cover picture beside it.
    if (track.id >= 0) {
        return;
    }
    const QPointer<SystemMediaIntegrationManager> self(this);
    const QString folder = QFileInfo(PlayableTrackPath::of(track)).absolutePath();
    const std::int64_t trackId = track.id;
    DispatchQueue::global().async([self, folder, trackId] {
        const std::optional<QImage> image = ArtworkManager::findFolderImage(folder);
        if (!image) {
            return;
        }
        const QImage scaled = ArtworkManager::scaleToFit(*image);
        DispatchQueue::main().async([self, scaled, trackId] {
            if (self) {
                self->loadArtwork(scaled, trackId);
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
    const std::optional<Track> current = shownTrack();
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
