/*
 * Mirrors the player, the queue and the current track's artwork and lyrics into fields that views
 * read, with a signal for each change. Notices from the other managers arrive at the handlers,
 * which read the new value from the notice or ask the queue, then store it through a setter that
 * emits. A change of track clears the old artwork and lyrics before loading the new ones. Loads
 * answer later, so each carries a ticket that is checked before its result is stored. Database
 * reads and prefetching run on a private queue, while the fields are written on the main thread.
 */
#include "playback/NowPlayingManager.h"

#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "playback/ColorExtractor.h"
#include "playback/LyricsManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/TrackIdList.h"

#include <QPointer>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace {

const QString kNoAlbumInformation = QStringLiteral("No album information");

// User-info readers: a missing key or a value of another type reads as nothing.
std::optional<QVariant> typedValue(const QVariantMap& info, const char* key,
                                   std::initializer_list<int> types) {
    const auto it = info.constFind(QLatin1String(key));
    if (it == info.constEnd()) {
        return std::nullopt;
    }
    // The stored type must match exactly; QVariant's own conversions are not tried.
    for (const int type : types) {
        if (it->typeId() == type) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<QString> stringValue(const QVariantMap& info, const char* key) {
    const auto value = typedValue(info, key, {QMetaType::QString});
    return value ? std::optional(value->toString()) : std::nullopt;
}

// Both widths are accepted because a QVariant made from an int keeps the type Int; the value is
// widened to 64 bits.
std::optional<std::int64_t> integerValue(const QVariantMap& info, const char* key) {
    const auto value = typedValue(info, key, {QMetaType::LongLong, QMetaType::Int});
    return value ? std::optional<std::int64_t>(value->toLongLong()) : std::nullopt;
}

// A volume stored as a double, such as the plain literal 0.5, reads as nothing; the poster has to
// store a float.
std::optional<float> floatValue(const QVariantMap& info, const char* key) {
    const auto value = typedValue(info, key, {QMetaType::Float});
    return value ? std::optional(value->toFloat()) : std::nullopt;
}

std::optional<bool> boolValue(const QVariantMap& info, const char* key) {
    const auto value = typedValue(info, key, {QMetaType::Bool});
    return value ? std::optional(value->toBool()) : std::nullopt;
}

std::optional<QImage> imageValue(const QVariantMap& info, const char* key) {
    const auto value = typedValue(info, key, {QMetaType::QImage});
    return value ? std::optional(value->value<QImage>()) : std::nullopt;
}

// Results are written on the main thread whatever thread a source answers on.
template <class F> void onMain(F&& body) {
    // On the main thread the body runs at once, so a source that answers synchronously changes the
    // fields before the load call returns.
    if (DispatchQueue::main().isCurrent()) {
        body();
    } else {
        DispatchQueue::main().async(std::forward<F>(body));
    }
}

// Prefers the album artist, the reverse of the order used for lyrics, which try the track's artist
// first.
std::optional<QString> albumArtist(const Track& track) {
    return track.albumArtistName ? track.albumArtistName : track.artistName;
}

// Two absent tracks compare equal, so going from no track to no track is not a change.
std::optional<std::int64_t> identity(const std::optional<Track>& track) {
    return track ? std::optional(track->id) : std::nullopt;
}

} // namespace

NowPlayingManager& NowPlayingManager::shared() {
    // Argument order is creation order: the player (which takes the queue), the queue, then the
    // artwork and lyrics sources.
    static NowPlayingManager* manager = new NowPlayingManager(
        Dependencies{PlayerManager::shared(), QueueManager::shared(), ArtworkManager::shared(),
                     LyricsManager::shared(), DatabaseManager::shared()});
    return *manager;
}

NowPlayingManager::NowPlayingManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), playerManager_(dependencies.player), queueManager_(dependencies.queue),
      artworkManager_(dependencies.artwork), lyricsManager_(dependencies.lyrics),
      database_(dependencies.database), alive_(std::make_shared<std::atomic<bool>>(true)),
      nowPlayingQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.nowplaying"))) {
    // Observing starts before the first read, so a change posted during the read is not missed.
    setupObservers();
    syncState();
}

NowPlayingManager::~NowPlayingManager() {
    NotificationCenter::defaultCenter().removeObservers(this);
    // Jobs still waiting on the private queue see this flag and return without touching the
    // database or the artwork source. Blocks on the main thread check their QPointer instead.
    alive_->store(false);
}

// ---- start-up

void NowPlayingManager::setupObservers() {
    auto& center = NotificationCenter::defaultCenter();
    using Handler = void (NowPlayingManager::*)(const Notification&);
    // Each registered lambda holds a raw `this`, which is why the destructor has to remove the
    // observers.
    auto observe = [&](const QString& name, Handler handler) {
        center.addObserver(this, name, [this, handler](const Notification& n) { (this->*handler)(n); });
    };
    center.addObserver(this, Notifications::trackDidChange,
                       [this](const Notification&) { handleTrackDidChange(); });
    observe(Notifications::playbackStateChanged, &NowPlayingManager::handlePlaybackStateChanged);
    observe(Notifications::volumeChanged, &NowPlayingManager::handleVolumeChanged);
    center.addObserver(this, Notifications::queueDidChange,
                       [this](const Notification&) { handleQueueDidChange(); });
    observe(Notifications::repeatModeChanged, &NowPlayingManager::handleRepeatModeChanged);
    observe(Notifications::shuffleModeChanged, &NowPlayingManager::handleShuffleModeChanged);
    observe(Notifications::artworkDidLoad, &NowPlayingManager::handleArtworkDidLoad);
    observe(Notifications::artworkDidChange, &NowPlayingManager::handleArtworkDidChange);
    observe(Notifications::lyricsDidLoad, &NowPlayingManager::handleLyricsDidLoad);
    observe(Notifications::trackFavoriteChanged, &NowPlayingManager::handleTrackFavoriteChanged);
    observe(Notifications::trackMetadataChanged, &NowPlayingManager::handleTrackMetadataChanged);
}

// The restored queue's own notices arrive later and find the same track, so they load nothing more.
void NowPlayingManager::syncState() {
    setCurrentTrack(queueManager_.currentTrack());
    setPlaybackState(playerManager_.playbackState());
    setVolume(playerManager_.volume());
    setShuffleEnabled(queueManager_.isShuffleEnabled());
    setRepeatMode(queueManager_.repeatMode());
    setQueue(queueManager_.queue());
    setCurrentTrackIndex(queueManager_.currentIndex());
    // Both loads read the stored track, so they come after it is set. Without a track the loading
    // states keep their initial values.
    if (currentTrack_) {
        loadArtwork(false);
        loadLyrics(false);
    }
}

// ---- notices (main thread)

void NowPlayingManager::handleTrackDidChange() {
    // Taken before the setter below overwrites the track.
    const std::optional<std::int64_t> previous = identity(currentTrack_);
    // Stored also for the same track, so refreshed fields of the row reach the views.
    setCurrentTrack(queueManager_.currentTrack());
    setCurrentTrackIndex(queueManager_.currentIndex());
    // Compared by ID only: a notice for track 7 while 7 is playing refreshes the row and the index
    // but keeps the artwork and lyrics.
    if (identity(currentTrack_) == previous) {
        return;
    }
    // Has to come before the loads: an unforced load returns early while a picture or text is
    // still held, so the previous track's would stay on show.
    clearArtworkAndLyrics();
    if (currentTrack_) {
        loadArtwork(false);
        loadLyrics(false);
    }
    // Runs also when there is no current track, as the queue may still name a next one.
    prefetchNextArtwork();
}

void NowPlayingManager::handlePlaybackStateChanged(const Notification& notification) {
    if (const auto raw = stringValue(notification.userInfo, "state")) {
        // A raw value that maps to no known state leaves the current one in place.
        if (const auto state = playbackStateFromRaw(*raw)) {
            setPlaybackState(*state);
        }
    }
}

void NowPlayingManager::handleVolumeChanged(const Notification& notification) {
    if (const auto volume = floatValue(notification.userInfo, "volume")) {
        setVolume(*volume);
    }
}

void NowPlayingManager::handleQueueDidChange() {
    // The notice's contents are not used; the queue is asked instead. The list is stored first, so
    // slots of the index signal already find the list that the index points into.
    setQueue(queueManager_.queue());
    setCurrentTrackIndex(queueManager_.currentIndex());
    setShuffleEnabled(queueManager_.isShuffleEnabled());
}

void NowPlayingManager::handleRepeatModeChanged(const Notification& notification) {
    if (const auto raw = stringValue(notification.userInfo, "repeatMode")) {
        if (const auto mode = repeatModeFromRawValue(*raw)) {
            setRepeatMode(*mode);
        }
    }
}

void NowPlayingManager::handleShuffleModeChanged(const Notification& notification) {
    if (const auto enabled = boolValue(notification.userInfo, "shuffleEnabled")) {
        setShuffleEnabled(*enabled);
    }
}

void NowPlayingManager::handleArtworkDidLoad(const Notification& notification) {
    const auto trackId = integerValue(notification.userInfo, "trackId");
    const auto image = imageValue(notification.userInfo, "artwork");
    // Only the playing track's picture is taken. The generation is not raised, so a load under way
    // still delivers its own result afterwards.
    if (trackId && image && isCurrentTrack(*trackId)) {
        setArtwork(*image);
        setArtworkState(LoadingState::loaded());
    }
}

void NowPlayingManager::handleArtworkDidChange(const Notification& notification) {
    const auto albumId = integerValue(notification.userInfo, "albumId");
    if (!albumId || !currentTrack_ || currentTrack_->albumId != *albumId) {
        return;
    }
    // The saving already replaced the album's cache entries; dropping them would let the playing
    // file's older embedded picture back in.
    loadArtwork(true);
}

void NowPlayingManager::handleLyricsDidLoad(const Notification& notification) {
    const auto trackId = integerValue(notification.userInfo, "trackId");
    const auto text = stringValue(notification.userInfo, "lyrics");
    if (trackId && text && isCurrentTrack(*trackId)) {
        setLyrics(*text);
        setLyricsState(LoadingState::loaded());
    }
}

void NowPlayingManager::handleTrackFavoriteChanged(const Notification& notification) {
    const auto trackId = integerValue(notification.userInfo, "trackId");
    if (trackId && isCurrentTrack(*trackId)) {
        // The whole row is read again rather than patching one flag, and the artwork is left
        // alone.
        reloadTrack(*trackId);
    }
}

// An edit of the playing track's tags: the panel shows the new title at once, and the album picture may
// belong to another album now.
void NowPlayingManager::handleTrackMetadataChanged(const Notification& notification) {
    const std::optional<QList<std::int64_t>> ids = trackIdList(notification.userInfo);
    // One edit may name many tracks; nothing is read unless the playing one is among them.
    if (currentTrack_ && ids && ids->contains(currentTrack_->id)) {
        reloadTrack(currentTrack_->id, true);
    }
}

void NowPlayingManager::reloadCurrentTrack() {
    // An ID of zero or less is not looked up.
    if (currentTrack_ && currentTrack_->id > 0) {
        reloadTrack(currentTrack_->id);
    }
}

// Reads the row on the private queue and publishes it on the main thread, so the caller returns at
// once and a slow database does not stall the views. With `reloadArtwork` the picture is loaded
// again after the fresh row is stored, because the load takes its album from that row.
void NowPlayingManager::reloadTrack(std::int64_t trackId, bool reloadArtwork) {
    QPointer<NowPlayingManager> self(this);
    // The job checks the atomic flag because a QPointer may not be tested off the main thread;
    // `self` is only passed through to the main block. The database is captured by reference and
    // must outlive the job.
    nowPlayingQueue_->async([alive = alive_, self, &database = database_, trackId, reloadArtwork] {
        if (!alive->load()) {
            return;
        }
        std::optional<Track> fresh = TrackDAO(database).getTrack(trackId);
        // When the row cannot be read, the copy on show stays.
        if (!fresh) {
            return;
        }
        DispatchQueue::main().async([self, fresh = std::move(*fresh), reloadArtwork] {
            // The user may have moved on while the row was read; another track's row must not
            // take the current track's place.
            if (self && self->isCurrentTrack(fresh.id)) {
                self->setCurrentTrack(fresh);
                if (reloadArtwork)
                    self->loadArtwork(true);
            }
        });
    });
}

// ---- artwork and lyrics (main thread)

bool NowPlayingManager::isCurrentTrack(std::int64_t trackId) const {
    return currentTrack_ && currentTrack_->id == trackId;
}

// The ID alone is not enough. Say track 7 loads with generation 3 and the user goes to 9 and back
// to 7: clearing and loading raise the counter twice per change, to 7, so the first answer for
// track 7 is dropped though its ID matches.
bool NowPlayingManager::isCurrent(LoadTicket ticket, std::uint64_t newestGeneration) const {
    return ticket.generation == newestGeneration && isCurrentTrack(ticket.trackId);
}

void NowPlayingManager::loadArtwork(bool force) {
    if (!currentTrack_) {
        // Raising the counter makes answers still on their way stale, so none can fill the fields
        // just emptied.
        ++artworkGeneration_;
        setArtworkState(LoadingState::idle());
        setArtwork(QImage());
        return;
    }
    // A forced load goes on with the old picture still shown, and it is replaced only when an
    // answer arrives.
    if (!force && !artwork_.isNull()) {
        return;
    }
    // The state and the ticket are set before the source is asked, because its answer may come
    // before the call returns and would otherwise be overwritten by "loading".
    setArtworkState(LoadingState::loading());
    // A copy, since the album fallback needs these fields later, when the stored track may have
    // been replaced.
    const Track track = *currentTrack_;
    const LoadTicket ticket{++artworkGeneration_, track.id};
    QPointer<NowPlayingManager> self(this);
    artworkManager_.loadTrackArtwork(
        track, [self, ticket, track](const ArtworkManager::ArtworkResult& result) {
            onMain([self, ticket, track, result] {
                if (!self || !self->isCurrent(ticket, self->artworkGeneration_)) {
                    return;
                }
                if (const QImage* image = std::get_if<QImage>(&result)) {
                    // The picture is stored before the state, so a slot told "loaded" finds the
                    // new image.
                    self->setArtwork(*image);
                    self->setArtworkState(LoadingState::loaded());
                    return;
                }
                // The ticket is passed on unchanged: both stages count as one load, and a newer
                // load or a clear ends either of them.
                self->loadAlbumArtwork(track, ticket);
            });
        });
}

// Second stage of the artwork load, reached when the track itself gave no picture. Its failure is
// final: the picture is emptied and the views get the error's text.
void NowPlayingManager::loadAlbumArtwork(const Track& track, LoadTicket ticket) {
    const std::optional<QString> artist = albumArtist(track);
    // An album is looked up by title and artist together; with either missing the load fails here
    // without asking the source.
    if (!track.albumTitle || !artist) {
        setArtwork(QImage());
        setArtworkState(LoadingState::failed(kNoAlbumInformation));
        return;
    }
    QPointer<NowPlayingManager> self(this);
    artworkManager_.loadAlbumArtwork(
        *track.albumTitle, artist, [self, ticket](const ArtworkManager::ArtworkResult& result) {
            onMain([self, ticket, result] {
                if (!self || !self->isCurrent(ticket, self->artworkGeneration_)) {
                    return;
                }
                if (const QImage* image = std::get_if<QImage>(&result)) {
                    self->setArtwork(*image);
                    self->setArtworkState(LoadingState::loaded());
                } else {
                    self->setArtwork(QImage());
                    self->setArtworkState(
                        LoadingState::failed(std::get<ArtworkError>(result).errorDescription()));
                }
            });
        });
}

void NowPlayingManager::loadLyrics(bool force) {
    if (!currentTrack_) {
        ++lyricsGeneration_;
        setLyricsState(LoadingState::idle());
        setLyrics(std::nullopt);
        return;
    }
    // Lyrics already held are kept, so an unforced call is cheap to repeat.
    if (!force && lyrics_) {
        return;
    }
    setLyricsState(LoadingState::loading());
    // Lyrics have a counter of their own, so reloading the artwork does not discard a lyrics
    // answer still on its way.
    const LoadTicket ticket{++lyricsGeneration_, currentTrack_->id};
    QPointer<NowPlayingManager> self(this);
    lyricsManager_.fetchLyrics(*currentTrack_, [self, ticket](const LyricsManager::LyricsResult& result) {
        onMain([self, ticket, result] {
            if (!self || !self->isCurrent(ticket, self->lyricsGeneration_)) {
                return;
            }
            if (const QString* text = std::get_if<QString>(&result)) {
                self->setLyrics(*text);
                self->setLyricsState(LoadingState::loaded());
            } else {
                // The error text is published through the state, while the lyrics themselves
                // become absent, so a later unforced load tries again.
                self->setLyrics(std::nullopt);
                self->setLyricsState(LoadingState::failed(std::get<LyricsError>(result).errorDescription()));
            }
        });
    });
}

void NowPlayingManager::prefetchNextArtwork() {
    // The queue is asked here, on the calling thread; the job gets a copy of the track and never
    // touches the queue.
    std::optional<Track> next = queueManager_.peekNextTrack();
    if (!next) {
        return;
    }
    nowPlayingQueue_->async([alive = alive_, &artwork = artworkManager_, track = std::move(*next)] {
        if (alive->load()) {
            // The answer is ignored, so prefetching changes no published field and needs no
            // ticket.
            artwork.loadTrackArtwork(track, [](const ArtworkManager::ArtworkResult&) {});
        }
    });
}

void NowPlayingManager::clearArtworkAndLyrics() {
    // Loads still under way belong to what was cleared.
    ++artworkGeneration_;
    ++lyricsGeneration_;
    // The contents go before the states, so a slot told "idle" finds the picture and text already
    // gone.
    setArtwork(QImage());
    setLyrics(std::nullopt);
    setArtworkState(LoadingState::idle());
    setLyricsState(LoadingState::idle());
}

void NowPlayingManager::updateDominantColor() {
    // Called by the artwork setter alone, which keeps the colour in step with the picture; no
    // picture means no colour.
    setDominantColor(artwork_.isNull() ? std::nullopt : ColorExtractor::dominantColor(artwork_));
}

// ---- published fields (main thread)

void NowPlayingManager::setCurrentTrack(std::optional<Track> track) {
    // Announced without comparison, so a refreshed copy of the same track reaches the views too.
    currentTrack_ = std::move(track);
    Q_EMIT currentTrackChanged();
}

void NowPlayingManager::setArtwork(const QImage& image) {
    artwork_ = image;
    // Done between storing and announcing: slots of either signal find a picture and a colour that
    // belong together.
    updateDominantColor();
    Q_EMIT artworkChanged();
}

void NowPlayingManager::setDominantColor(const std::optional<QColor>& color) {
    if (dominantColor_ != color) {
        dominantColor_ = color;
        Q_EMIT dominantColorChanged();
    }
}

void NowPlayingManager::setArtworkState(const LoadingState& state) {
    // Two failures are equal only with the same message, so a new error text is announced even
    // when the state was already failed.
    if (artworkState_ != state) {
        artworkState_ = state;
        Q_EMIT artworkStateChanged();
    }
}

void NowPlayingManager::setLyrics(const std::optional<QString>& lyrics) {
    // Absent lyrics and an empty text are different values here, so a change between them is
    // announced.
    if (lyrics_ != lyrics) {
        lyrics_ = lyrics;
        Q_EMIT lyricsChanged();
    }
}

void NowPlayingManager::setLyricsState(const LoadingState& state) {
    if (lyricsState_ != state) {
        lyricsState_ = state;
        Q_EMIT lyricsStateChanged();
    }
}

void NowPlayingManager::setPlaybackState(PlaybackState state) {
    if (playbackState_ != state) {
        playbackState_ = state;
        Q_EMIT playbackStateChanged();
    }
}

void NowPlayingManager::setVolume(float volume) {
    // An exact comparison: storing 0.5 twice announces it once, while the smallest step in a fade
    // is announced.
    if (volume_ != volume) {
        volume_ = volume;
        Q_EMIT volumeChanged();
    }
}

void NowPlayingManager::setShuffleEnabled(bool enabled) {
    if (isShuffleEnabled_ != enabled) {
        isShuffleEnabled_ = enabled;
        Q_EMIT isShuffleEnabledChanged();
    }
}

void NowPlayingManager::setRepeatMode(RepeatMode mode) {
    if (repeatMode_ != mode) {
        repeatMode_ = mode;
        Q_EMIT repeatModeChanged();
    }
}

void NowPlayingManager::setQueue(const QList<Track>& queue) {
    // Tracks have no equality of their own: every copy is announced.
    queue_ = queue;
    Q_EMIT queueChanged();
}

void NowPlayingManager::setCurrentTrackIndex(int index) {
    // Only the number is compared: when the queue is replaced and the index stays at 2, this
    // signal is silent and views have to follow the queue's signal.
    if (currentTrackIndex_ != index) {
        currentTrackIndex_ = index;
        Q_EMIT currentTrackIndexChanged();
    }
}
