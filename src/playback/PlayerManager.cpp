#include "playback/PlayerManager.h"

#include "database/DatabaseManager.h"
#include "effects/EffectChainManager.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioMixerNode.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPlayer.h"
#include "playback/AudioOutputManager.h"
#include "playback/PlayableTrackPath.h"
#include "playback/PlayerEffectAttacher.h"
#include "playback/PlayerSettings.h"
#include "playback/PlayerVolume.h"
#include "playback/QueueManager.h"
#include "settings/LastFMManager.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"

#include <QFileInfo>

#include <cmath>

// Blocks that outlive a call (main queue, delayed work) reach the manager through this; the
// destructor clears it, so such a block finds no manager rather than a dead one.
struct PlayerManager::Life {
    std::mutex mutex;
    PlayerManager* self = nullptr;

    template <class F> void with(F&& body) {
        std::lock_guard guard(mutex);
        if (self) {
            body(*self);
        }
    }
};

PlayerManager& PlayerManager::shared() {
    static PlayerManager* manager = new PlayerManager(Dependencies{
        QueueManager::shared(), DatabaseManager::shared(), Preferences::standard(), AudioOutput::shared(),
        &AudioOutputManager::shared(), EffectChainManager::shared(), LastFMManager::shared()});
    return *manager;
}

PlayerManager::PlayerManager(Dependencies dependencies)
    : queue_(dependencies.queue), preferences_(dependencies.preferences),
      output_(std::move(dependencies.output)),
      sampleRateSwitcher_(dependencies.preferences, dependencies.outputManager),
      effects_(dependencies.effects), lastFM_(dependencies.lastFM),
      playCountDelay_(dependencies.playCountDelay), cleanupDelay_(dependencies.cleanupDelay),
      history_(dependencies.database), progressTimer_([this] { playbackTimerTick(); }),
      life_(std::make_shared<Life>()),
      playerQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.player"))) {
    life_->self = this;
    loadSettings();
    NotificationCenter::defaultCenter().addObserver(this, Notifications::queueDidChange,
                                                    [this](const Notification&) { handleQueueChanged(); });
}

PlayerManager::~PlayerManager() {
    NotificationCenter::defaultCenter().removeObservers(this);
    {
        std::lock_guard guard(life_->mutex);
        life_->self = nullptr;
    }
    playerQueue_.reset(); // runs what was already asked for
    std::vector<std::shared_ptr<AudioPlayer>> players{audioPlayer_, nextAudioPlayer_, fadingOutPlayer_};
    {
        std::lock_guard guard(cleanupLock_);
        players.insert(players.end(), playersBeingCleaned_.begin(), playersBeingCleaned_.end());
    }
    for (const auto& player : players) {
        if (player) {
            player->setDelegate(nullptr);
            player->stop();
        }
    }
}

// ---- accessors

PlaybackState PlayerManager::playbackState() const {
    std::lock_guard guard(stateLock_);
    return playbackState_;
}

std::optional<Track> PlayerManager::currentTrack() const {
    std::lock_guard guard(stateLock_);
    return currentTrack_;
}

float PlayerManager::volume() const {
    std::lock_guard guard(stateLock_);
    return volume_;
}

ReplayGainMode PlayerManager::replayGainMode() const {
    std::lock_guard guard(stateLock_);
    return replayGainMode_;
}

bool PlayerManager::isCrossfadeEnabled() const {
    std::lock_guard guard(stateLock_);
    return isCrossfadeEnabled_;
}

void PlayerManager::setCrossfadeEnabled(bool enabled) {
    std::lock_guard guard(stateLock_);
    isCrossfadeEnabled_ = enabled;
}

double PlayerManager::crossfadeDuration() const {
    std::lock_guard guard(stateLock_);
    return crossfadeDuration_;
}

void PlayerManager::setCrossfadeDuration(double seconds) {
    std::lock_guard guard(stateLock_);
    crossfadeDuration_ = seconds;
}

bool PlayerManager::isGaplessEnabled() const {
    std::lock_guard guard(stateLock_);
    return isGaplessEnabled_;
}

void PlayerManager::setGaplessEnabled(bool enabled) {
    std::lock_guard guard(stateLock_);
    isGaplessEnabled_ = enabled;
}

bool PlayerManager::isCrossfading() const {
    std::lock_guard guard(stateLock_);
    return isCrossfading_;
}

void PlayerManager::setCrossfading(bool crossfading) {
    std::lock_guard guard(stateLock_);
    isCrossfading_ = crossfading;
}

std::shared_ptr<AudioPlayer> PlayerManager::audioPlayer() const {
    std::lock_guard guard(stateLock_);
    return audioPlayer_;
}

double PlayerManager::filePosition(const std::shared_ptr<AudioPlayer>& player) const {
    const double time = player ? player->currentTime() : -1;
    return time >= 0 ? time : -1;
}

double PlayerManager::currentPosition() const {
    const std::optional<Track> track = currentTrack();
    const double time = filePosition(audioPlayer());
    if (!track || time < 0) {
        return 0;
    }
    return PlayableTrackPath::trackPosition(*track, time);
}

void PlayerManager::setCurrentTrack(std::optional<Track> track) {
    std::lock_guard guard(stateLock_);
    currentTrack_ = std::move(track);
}

// ---- transport entry points

void PlayerManager::onPlayerQueue(void (PlayerManager::*body)()) {
    playerQueue_->async([this, body] { (this->*body)(); });
}

void PlayerManager::play() {
    onPlayerQueue(&PlayerManager::performPlay);
}

void PlayerManager::playTrack(const Track& track) {
    playerQueue_->async([this, track] {
        missingRun_.clear();
        performPlayTrack(track);
    });
}

void PlayerManager::pause() {
    onPlayerQueue(&PlayerManager::performPause);
}

void PlayerManager::stop() {
    onPlayerQueue(&PlayerManager::performStop);
}

void PlayerManager::next() {
    onPlayerQueue(&PlayerManager::performNext);
}

void PlayerManager::previous() {
    onPlayerQueue(&PlayerManager::performPrevious);
}

void PlayerManager::seek(double seconds) {
    if (std::isnan(seconds)) {
        return;
    }
    playerQueue_->async([this, seconds] { performSeek(seconds); });
}

// ---- transport bodies (player queue)

void PlayerManager::performPlay() {
    missingRun_.clear();
    std::unique_lock lock(stateLock_);
    if (playbackState_ == PlaybackState::paused && audioPlayer_) {
        audioPlayer_->resume();
        playbackState_ = PlaybackState::playing;
        lock.unlock();
        notifyPlaybackStateChanged();
        progressTimer_.start();
        return;
    }
    std::optional<Track> track = queue_.currentTrack(); // stateLock_ before the queue lock
    if (!track) {
        return;
    }
    currentTrack_ = track;
    lock.unlock();
    startTrack(*track);
}

void PlayerManager::performPlayTrack(const Track& track) {
    retireAllPlayers();
    if (const std::optional<int> index = queue_.indexOfTrack(track)) {
        queue_.jumpToTrack(*index);
    } else {
        queue_.setQueue({track}, 0);
    }
    setCurrentTrack(track);
    startTrack(track);
}

void PlayerManager::performPause() {
    std::unique_lock lock(stateLock_);
    if (playbackState_ != PlaybackState::playing || !audioPlayer_) {
        return;
    }
    audioPlayer_->pause();
    playbackState_ = PlaybackState::paused;
    lock.unlock();
    progressTimer_.stop();
    notifyPlaybackStateChanged();
}

void PlayerManager::performStop() {
    finishPlayHistoryEntry();
    std::shared_ptr<AudioPlayer> current;
    std::shared_ptr<AudioPlayer> upcoming;
    std::shared_ptr<AudioPlayer> fading;
    {
        std::lock_guard guard(stateLock_);
        current = std::exchange(audioPlayer_, nullptr);
        upcoming = std::exchange(nextAudioPlayer_, nullptr);
        fading = std::exchange(fadingOutPlayer_, nullptr);
        isCrossfading_ = false;
        playbackState_ = PlaybackState::stopped;
        currentTrack_.reset();
    }
    retirePlayer(std::move(current));
    retirePlayer(std::move(upcoming));
    retirePlayer(std::move(fading));
    progressTimer_.stop();
    notifyPlaybackStateChanged();
}

void PlayerManager::performNext() {
    missingRun_.clear();
    std::optional<Track> track = queue_.nextTrack();
    if (!track) {
        performStop();
        return;
    }
    setCurrentTrack(track);
    startTrack(*track);
}

void PlayerManager::performPrevious() {
    missingRun_.clear();
    // Positions within the track: a CUE sub-track restarts at its own start.
    if (currentPosition() > kPreviousRestartSeconds) {
        performSeek(0);
        return;
    }
    std::optional<Track> track = queue_.previousTrack();
    if (!track) {
        performSeek(0);
        return;
    }
    setCurrentTrack(track);
    startTrack(*track);
}

void PlayerManager::performSeek(double seconds) {
    const std::shared_ptr<AudioPlayer> player = audioPlayer();
    if (!player || seekingDisabledForCurrentTrack_ || std::isnan(seconds)) {
        return;
    }
    const std::optional<Track> track = currentTrack();
    const double limit = track ? std::max(0.0, track->duration) : 0.0;
    const double target = std::clamp(seconds, 0.0, limit);
    const double offset = track ? PlayableTrackPath::startOffset(*track) : 0.0;
    if (!player->seek(target + offset)) {
        seekingDisabledForCurrentTrack_ = true;
        return;
    }
    postOnMain(Notifications::playbackTimeChanged, {{QStringLiteral("currentTime"), target}});
}

// ---- starting a track (player queue)

void PlayerManager::startTrack(const Track& track) {
    if (!QFileInfo::exists(PlayableTrackPath::of(track))) {
        skipMissingTrack(track);
        return;
    }
    missingRun_.clear();
    seekingDisabledForCurrentTrack_ = false;
    finishPlayHistoryEntry();
    const std::shared_ptr<AudioPlayer> player = audioPlayer();
    if (isCrossfadeEnabled() && player && player->isPlaying()) {
        performCrossfadeToTrack(track);
    } else {
        loadAndPlay(track);
    }
}

void PlayerManager::skipMissingTrack(const Track& track) {
    // With repeat on, the queue never runs out: stop once every entry was tried, or when a track
    // comes round again, instead of cycling for ever.
    const bool seenBefore = missingRun_.contains(track.id);
    missingRun_.insert(track.id);
    if (seenBefore || missingRun_.size() >= queue_.queue().size()) {
        missingRun_.clear();
        performStop();
        return;
    }
    DispatchQueue::main().async([life = life_] {
        life->with([](PlayerManager& self) {
            std::optional<Track> next = self.queue_.nextTrack();
            if (!next) {
                self.stop();
                return;
            }
            self.playerQueue_->async([&self, track = *next] { self.performPlayTrack(track); });
        });
    });
}

void PlayerManager::loadAndPlay(const Track& track) {
    retireAllPlayers();
    setCrossfading(false);
    switchOutputSampleRate(track.sampleRate);
    auto player = AudioPlayer::create(output_);
    player->setDelegate(this);
    bool started = player->play(PlayableTrackPath::urlOf(track)).ok();
    if (started) {
        attachEffects(*player);
        float gain = 0;
        {
            std::lock_guard guard(stateLock_);
            gain = PlayerVolume::replayGainVolume(volume_, replayGainMode_, track);
        }
        started = player->setVolume(gain).ok();
    }
    if (!started) {
        player->setDelegate(nullptr);
        player->stop();
        {
            std::lock_guard guard(stateLock_);
            playbackState_ = PlaybackState::stopped;
        }
        notifyPlaybackStateChanged();
        return;
    }
    afterLoad(track, std::move(player));
}

void PlayerManager::afterLoad(const Track& track, std::shared_ptr<AudioPlayer> player) {
    if (const double start = PlayableTrackPath::startOffset(track); start > 0) {
        player->seek(start);
    }
    if (track.endTime && *track.endTime > 0) {
        player->setEndPosition(track.endTime); // the engine ends the sub-track on its last frame
    }
    {
        std::lock_guard guard(stateLock_);
        audioPlayer_ = std::move(player);
        playbackState_ = PlaybackState::playing;
    }
    history_.open(track);
    if (previousTrackForScrobble_) {
        lastFM_.scrobbleIfNeeded(*previousTrackForScrobble_);
    }
    previousTrackForScrobble_ = track;
    lastFM_.updateNowPlaying(track);
    scheduleCountPlay(track);
    if (isGaplessEnabled() || isCrossfadeEnabled()) {
        preloadNextTrack();
    }
    notifyPlaybackStateChanged();
    notifyTrackChanged();
    progressTimer_.start();
}

// ---- notices and the queue

void PlayerManager::postOnMain(const QString& name, const QVariantMap& userInfo) {
    DispatchQueue::main().async(
        [name, userInfo] { NotificationCenter::defaultCenter().post(name, QVariant(), userInfo); });
}

void PlayerManager::notifyPlaybackStateChanged() {
    postOnMain(Notifications::playbackStateChanged, {{QStringLiteral("state"), rawValue(playbackState())}});
}

void PlayerManager::notifyTrackChanged() {
    postOnMain(Notifications::trackDidChange);
}

void PlayerManager::handleQueueChanged() {
    const std::optional<Track> track = currentTrack();
    if (!track || queue_.indexOfTrack(*track)) {
        return;
    }
    // The old sound goes on until the next transport request; only the current track follows.
    setCurrentTrack(queue_.currentTrack());
    notifyTrackChanged();
}

// ---- hand-over hooks (player queue)

void PlayerManager::performCrossfadeToTrack(const Track& track) {
    // Overlapping fades belong to the crossfade work; until then a crossfade start is a plain load.
    loadAndPlay(track);
}

void PlayerManager::preloadNextTrack() {
    // The pre-opened next player belongs to the gapless hand-over; nothing is opened ahead yet.
}

void PlayerManager::handleRenderingComplete(const std::shared_ptr<AudioPlayer>& player) {
    if (player != audioPlayer()) {
        return; // a retired or pre-opened player's report says nothing about the current track
    }
    history_.completeOpenRow();
    handleTrackEnd(player);
}

void PlayerManager::handleTrackEnd(const std::shared_ptr<AudioPlayer>& endedPlayer) {
    // Both the engine's end report and the progress timer's CUE end check arrive here; only the
    // first one for the player that is still current moves on.
    if (!endedPlayer || endedPlayer != audioPlayer()) {
        return;
    }
    if (queue_.hasNext()) {
        performNext();
    } else {
        performStop();
    }
}

void PlayerManager::retirePlayer(std::shared_ptr<AudioPlayer> player) {
    if (!player) {
        return;
    }
    player->setDelegate(nullptr);
    player->stop();
    {
        std::lock_guard guard(cleanupLock_);
        playersBeingCleaned_.push_back(player);
    }
    DispatchQueue::global().asyncAfter(cleanupDelay_, [life = life_, player] {
        life->with([&](PlayerManager& self) { self.detachEffects(player); });
    });
}

void PlayerManager::retireAllPlayers() {
    std::shared_ptr<AudioPlayer> current;
    std::shared_ptr<AudioPlayer> fading;
    std::shared_ptr<AudioPlayer> upcoming;
    {
        std::lock_guard guard(stateLock_);
        current = std::exchange(audioPlayer_, nullptr);
        fading = std::exchange(fadingOutPlayer_, nullptr);
        upcoming = std::exchange(nextAudioPlayer_, nullptr);
    }
    retirePlayer(std::move(current));
    retirePlayer(std::move(fading));
    retirePlayer(std::move(upcoming));
}

void PlayerManager::detachEffects(const std::shared_ptr<AudioPlayer>& player) {
    effects_.removeEngine(player->engine());
    effects_.detachEffects(player->engine());
    std::lock_guard guard(cleanupLock_);
    std::erase(playersBeingCleaned_, player);
}

// ---- engine reports (event thread)

void PlayerManager::audioPlayerRenderingComplete(const std::shared_ptr<AudioPlayer>& player) {
    playerQueue_->async([this, player] { handleRenderingComplete(player); });
}

std::shared_ptr<AudioNode>
PlayerManager::audioPlayerReconfigureProcessingGraph(const std::shared_ptr<AudioPlayer>& player,
                                                     AudioEngine& engine, const AudioFormat& /*format*/) {
    effects_.registerEngine(player->sharedEngine());
    return engine.mainMixer();
}

void PlayerManager::audioPlayerEncounteredError(const std::shared_ptr<AudioPlayer>& player, const Error&) {
    playerQueue_->async([this, player] {
        if (player == audioPlayer()) {
            performNext();
        }
    });
}

// ---- volume, ReplayGain, output rate and effects

void PlayerManager::loadSettings() {
    const PlayerSettings settings = PlayerSettings::load(preferences_);
    std::lock_guard guard(stateLock_);
    volume_ = settings.volume;
    isCrossfadeEnabled_ = settings.crossfadeEnabled;
    isGaplessEnabled_ = settings.gaplessEnabled;
    crossfadeDuration_ = settings.crossfadeDuration;
    replayGainMode_ = settings.replayGainMode;
}

void PlayerManager::setVolume(float volume) {
    const float clamped = PlayerVolume::clampRequested(volume);
    playerQueue_->async([this, clamped] {
        {
            std::lock_guard guard(stateLock_);
            volume_ = clamped;
            if (audioPlayer_) {
                audioPlayer_->setVolume(
                    PlayerVolume::replayGainVolume(volume_, replayGainMode_, currentTrack_));
            }
        }
        preferences_.setDouble(QStringLiteral("volume"), clamped);
        postOnMain(Notifications::volumeChanged, {{QStringLiteral("volume"), clamped}});
    });
}

void PlayerManager::applyVolume() {
    playerQueue_->async([this] {
        std::shared_ptr<AudioPlayer> player;
        float gain = 0;
        {
            std::lock_guard guard(stateLock_);
            player = audioPlayer_;
            gain = PlayerVolume::replayGainVolume(volume_, replayGainMode_, currentTrack_);
        }
        if (player) {
            player->setVolume(gain);
        }
    });
}

void PlayerManager::setReplayGainMode(ReplayGainMode mode) {
    {
        std::lock_guard guard(stateLock_);
        replayGainMode_ = mode;
    }
    preferences_.setString(QStringLiteral("replayGainMode"), rawValue(mode));
    applyVolume();
}

void PlayerManager::switchOutputSampleRate(std::optional<std::int64_t> sampleRate) {
    sampleRateSwitcher_.switchTo(sampleRate);
}

void PlayerManager::attachEffects(AudioPlayer& player) {
    PlayerEffectAttacher::attach(player, effects_);
}

// ---- play history, play counts, favourites

void PlayerManager::finishPlayHistoryEntry() {
    if (!history_.hasOpenRow()) {
        return;
    }
    const std::optional<Track> track = currentTrack();
    const double time = filePosition(audioPlayer());
    // The share heard is judged within the track, also for a CUE sub-track.
    const double played = track && time >= 0 ? PlayableTrackPath::trackPosition(*track, time) : 0.0;
    history_.finish(track, played);
}

void PlayerManager::scheduleCountPlay(const Track& track) {
    const std::uint64_t start = ++startGeneration_;
    DispatchQueue::global().asyncAfter(playCountDelay_, [life = life_, track, start] {
        life->with([&](PlayerManager& self) { self.countPlay(track, start); });
    });
}

void PlayerManager::countPlay(const Track& track, std::uint64_t start) {
    if (start != startGeneration_.load()) {
        return; // another start came since: this one did not last 5 s
    }
    const std::optional<Track> current = currentTrack();
    if (!current || current->id != track.id || playbackState() != PlaybackState::playing) {
        return;
    }
    history_.countPlay(track.id);
}

void PlayerManager::toggleFavorite(const Track& track) {
    playerQueue_->async([this, track] {
        const std::optional<bool> favorite = history_.toggleFavorite(track.id);
        if (!favorite) {
            return; // outside files and vanished rows have no flag to change
        }
        {
            std::lock_guard guard(stateLock_); // stateLock_ before the database queue
            if (currentTrack_ && currentTrack_->id == track.id) {
                currentTrack_ = history_.reload(track.id);
            }
        }
        postOnMain(Notifications::trackFavoriteChanged,
                   {{QStringLiteral("trackId"), QVariant::fromValue<qint64>(track.id)},
                    {QStringLiteral("isFavorite"), *favorite}});
    });
}

// ---- progress timer (main thread)

void PlayerManager::playbackTimerTick() {
    if (playbackState() != PlaybackState::playing) {
        return;
    }
    const std::optional<Track> track = currentTrack();
    const std::shared_ptr<AudioPlayer> player = audioPlayer();
    const double time = filePosition(player);
    if (track && track->endTime && std::max(time, 0.0) >= *track->endTime) {
        playerQueue_->async([this, player] { handleTrackEnd(player); });
        return;
    }
    const double position = track && time >= 0 ? PlayableTrackPath::trackPosition(*track, time) : 0.0;
    NotificationCenter::defaultCenter().post(Notifications::playbackTimeChanged, QVariant(),
                                             {{QStringLiteral("currentTime"), position},
                                              {QStringLiteral("duration"), track ? track->duration : 0.0}});
}
