#include "playback/PlayerManager.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "database/DatabaseManager.h"
#include "effects/EffectChainManager.h"
#include "models/PlayableTrackPath.h"
#include "playback/AudioOutputManager.h"
#include "playback/PlayerSettings.h"
#include "playback/PlayerVolume.h"
#include "playback/QueueManager.h"
#include "playback/SilentTrackOpener.h"
#include "settings/LastFMManager.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPlayer, "velmora.player")

namespace {

// A hand-over report follows the end report at once; this long without one, the end goes on alone.
constexpr double kHandOverWaitSeconds = 0.5;
// The switch to a handed-over track is made this much before its first frame is heard: acting on
// it takes a few milliseconds, and until it is heard the new track reads its start.
constexpr double kHandOverLeadSeconds = 0.010;

} // namespace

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

    // Waits for a block that is running now; none runs afterwards.
    void end() {
        std::lock_guard guard(mutex);
        self = nullptr;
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
      playCountDelay_(dependencies.playCountDelay), history_(dependencies.database),
      progressTimer_([this] { playbackTimerTick(); }),
      retired_(dependencies.effects, dependencies.cleanupDelay),
      preloader_({stateLock_, audioPlayer_, nextAudioPlayer_}, dependencies.queue, output_,
                 dependencies.effects, this, retired_),
      crossfade_(output_, dependencies.effects, this, retired_), life_(std::make_shared<Life>()),
      playerQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.player"))) {
    life_->self = this;
    loadSettings();
    NotificationCenter::defaultCenter().addObserver(this, Notifications::queueDidChange,
                                                    [this](const Notification&) { handleQueueChanged(); });
    // The play history is written behind the player's back: what is still queued goes in before
    // the program ends.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this,
                [this] { playerQueue_->sync([this] { history_.flush(); }); });
    }
    // Repeat one never pre-opens, and leaving it may make another track next.
    NotificationCenter::defaultCenter().addObserver(this, Notifications::repeatModeChanged,
                                                    [this](const Notification&) { schedulePreload(); });
}

// Engine players stop reporting to us first; only then does the queue run what was already asked
// for, and the players are stopped there, after it: a player takes one control call at a time.
PlayerManager::~PlayerManager() {
    NotificationCenter::defaultCenter().removeObservers(this);
    life_->end(); // main-thread, delayed and engine reports find no manager from here on
    for (const std::shared_ptr<AudioPlayer>& player : allPlayers()) {
        player->setDelegate(nullptr);
    }
    playerQueue_->sync([this] {
        for (const std::shared_ptr<AudioPlayer>& player : allPlayers()) {
            player->setDelegate(nullptr);
            player->stop();
        }
    });
}

std::vector<std::shared_ptr<AudioPlayer>> PlayerManager::allPlayers() const {
    std::vector<std::shared_ptr<AudioPlayer>> players = retired_.waiting();
    {
        std::lock_guard guard(stateLock_);
        for (const auto& player : {audioPlayer_, nextAudioPlayer_, fadingOutPlayer_}) {
            if (player) {
                players.push_back(player);
            }
        }
    }
    return players;
}

// ---- accessors

double PlayerManager::filePosition(const std::shared_ptr<AudioPlayer>& player) const {
    // What is heard, not what was decoded: the output holds a fraction of a second ahead.
    const double time = player ? player->heardTime() : -1;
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

double PlayerManager::playbackRate() const {
    const std::shared_ptr<AudioPlayer> player = audioPlayer();
    return player ? player->engine().timeRate() : 1.0;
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
        preloader_.forgetFailedOpen(); // asked for by name: a file that failed before is tried again
        performPlayTrack(track);
    });
}

void PlayerManager::playQueueIndex(int index) {
    playerQueue_->async([this, index] { performPlayQueueIndex(index); });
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
    completeHeardHandOver();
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
    completeHeardHandOver();
    finishPlayHistoryEntry(); // while the old track's player still tells how much of it was heard
    retireAllPlayers();
    if (const std::optional<int> index = queue_.indexOfTrack(track)) {
        queue_.jumpToTrack(*index);
    } else {
        queue_.setQueue({track}, 0);
    }
    setCurrentTrack(track);
    startTrack(track);
}

void PlayerManager::performPlayQueueIndex(int index) {
    completeHeardHandOver();
    const std::optional<Track> track = queue_.jumpToTrack(index);
    if (!track) {
        return;
    }
    missingRun_.clear();
    preloader_.forgetFailedOpen(); // asked for by the user: a file that failed before is tried again
    finishPlayHistoryEntry();
    retireAllPlayers();
    setCurrentTrack(*track);
    startTrack(*track);
}

void PlayerManager::performPause() {
    completeHeardHandOver();
    std::unique_lock lock(stateLock_);
    if (playbackState_ != PlaybackState::playing || !audioPlayer_) {
        return;
    }
    audioPlayer_->pause();
    playbackState_ = PlaybackState::paused;
    // A pause silences everything: the rest of a running fade is dropped, the new track keeps
    // its full level for the resume.
    std::shared_ptr<AudioPlayer> fading = std::exchange(fadingOutPlayer_, nullptr);
    if (fading) {
        isCrossfading_ = false;
        audioPlayer_->setVolume(PlayerVolume::replayGainVolume(volume_, replayGainMode_, currentTrack_));
    }
    lock.unlock();
    if (fading) {
        crossfade_.cancel();
        retirePlayer(std::move(fading));
    }
    progressTimer_.stop();
    notifyPlaybackStateChanged();
}

void PlayerManager::performStop() {
    completeHeardHandOver();
    finishPlayHistoryEntry();
    crossfade_.cancel();
    preloader_.forget();
    preloader_.forgetFailedOpen();
    TakenPlayers taken;
    {
        std::lock_guard guard(stateLock_);
        taken = takePlayersLocked();
        isCrossfading_ = false;
        playbackState_ = PlaybackState::stopped;
        currentTrack_.reset();
    }
    retirePlayers(std::move(taken));
    progressTimer_.stop();
    notifyPlaybackStateChanged();
}

void PlayerManager::performNext() {
    completeHeardHandOver();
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
    completeHeardHandOver();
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
    completeHeardHandOver();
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
    if (!FilePathCodec::exists(PlayableTrackPath::of(track))) {
        skipUnplayableTrack(track, QStringLiteral("the file does not exist"));
        return;
    }
    seekingDisabledForCurrentTrack_ = false;
    finishPlayHistoryEntry();
    const std::shared_ptr<AudioPlayer> player = audioPlayer();
    if (!isCrossfadeEnabled() || !player || !player->isPlaying()) {
        loadAndPlay(track);
        return;
    }
    // Opened before anything of the playing track is touched: an entry that cannot be opened is
    // skipped like a missing one.
    Result<std::shared_ptr<AudioPlayer>> incoming = openIncoming(track);
    if (!incoming) {
        skipUnplayableTrack(track, incoming.errorMessage());
        return;
    }
    performCrossfadeToTrack(track, crossfadeDuration(), std::move(incoming).value());
}

// One line per entry passed over, naming the file and why; then on as for a missing file.
void PlayerManager::skipUnplayableTrack(const Track& track, const QString& reason) {
    if (preloader_.failedOpen(track)) {
        preloader_.forgetFailedOpen(); // passed over now; a later visit tries the file again
    }
    qCWarning(lcPlayer).noquote() << "Skipping" << PlayableTrackPath::of(track) << "-" << reason;
    skipMissingTrack(track);
}

Result<std::shared_ptr<AudioPlayer>> PlayerManager::openIncoming(const Track& track) {
    if (const std::optional<QString> known = preloader_.failedOpen(track)) {
        return Error{*known}; // the same damaged file is not opened again and again
    }
    Result<std::shared_ptr<AudioPlayer>> incoming = crossfade_.openIncoming(track);
    if (!incoming) {
        preloader_.noteFailedOpen(track, incoming.errorMessage());
    }
    return incoming;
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
    if (const std::optional<QString> known = preloader_.failedOpen(track)) {
        skipUnplayableTrack(track, *known);
        return;
    }
    retireAllPlayers();
    crossfade_.cancel();
    setCrossfading(false);
    switchOutputSampleRate(track.sampleRate);
    float gain = 0;
    {
        std::lock_guard guard(stateLock_);
        gain = PlayerVolume::replayGainVolume(volume_, replayGainMode_, track);
    }
    // Its effects, its level and its start are set before it plays: the first sample is heard as
    // the rest of the track.
    Result<std::shared_ptr<AudioPlayer>> opened =
        SilentTrackOpener::open(track, output_, this, effects_, gain);
    if (!opened) {
        skipUnplayableTrack(track, opened.errorMessage());
        return;
    }
    std::shared_ptr<AudioPlayer> player = std::move(opened).value();
    if (!player->resume()) {
        retirePlayer(std::move(player)); // its effects are attached: only the delayed clean-up frees it
        skipUnplayableTrack(track, QStringLiteral("the player could not be started"));
        return;
    }
    afterLoad(track, std::move(player));
}

void PlayerManager::afterLoad(const Track& track, std::shared_ptr<AudioPlayer> player) {
    {
        std::lock_guard guard(stateLock_);
        audioPlayer_ = std::move(player);
        playbackState_ = PlaybackState::playing;
    }
    missingRun_.clear();
    recordStart(track);
    preloadNextTrack();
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
    playedTime_.setRunning(playbackState() == PlaybackState::playing);
    postOnMain(Notifications::playbackStateChanged, {{QStringLiteral("state"), rawValue(playbackState())}});
}

void PlayerManager::notifyTrackChanged() {
    postOnMain(Notifications::trackDidChange);
}

void PlayerManager::handleQueueChanged() {
    const std::optional<Track> track = currentTrack();
    if (!track) {
        return;
    }
    schedulePreload();
    if (queue_.indexOfTrack(*track)) {
        return;
    }
    // The old sound goes on until the next transport request; only the current track follows.
    setCurrentTrack(queue_.currentTrack());
    notifyTrackChanged();
}

// Queue edits can change what is next: the pre-open follows, once for a burst of edits.
void PlayerManager::schedulePreload() {
    if (preloadPending_.exchange(true)) {
        return;
    }
    playerQueue_->async([this] {
        preloadPending_ = false;
        preloadNextTrack();
    });
}

// ---- starting a track without a load (player queue)

// What every start does, whichever way the track began: a fresh history row, the previous track to
// Last.fm for its scrobble and the new one as now playing, its play count and seeking allowed again.
void PlayerManager::recordStart(const Track& track) {
    seekingDisabledForCurrentTrack_ = false;
    history_.open(track);
    const double played = playedTime_.restart(playbackState() == PlaybackState::playing);
    if (previousTrackForScrobble_) {
        lastFM_.scrobbleIfNeeded(*previousTrackForScrobble_, played);
    }
    previousTrackForScrobble_ = track;
    lastFM_.updateNowPlaying(track);
    scheduleCountPlay(track);
}

// ---- pre-opening the next track (player queue)

void PlayerManager::preloadNextTrack() {
    const bool gapless = isGaplessEnabled();
    const bool crossfade = isCrossfadeEnabled();
    if (gapless || crossfade) {
        preloader_.preload(gapless && !crossfade);
        armHandOverVolume();
    }
}

// A handed-over track is heard at its own ReplayGain level from its first sample.
void PlayerManager::armHandOverVolume() {
    const std::optional<Track>& prepared = preloader_.preparedTrack();
    std::lock_guard guard(stateLock_);
    if (nextAudioPlayer_ && prepared) {
        nextAudioPlayer_->setHandOverVolume(
            PlayerVolume::replayGainVolume(volume_, replayGainMode_, prepared));
    }
}

// ---- the end of a track (player queue)

bool PlayerManager::isCurrentAndRunning(const std::shared_ptr<AudioPlayer>& player) const {
    return player && player == audioPlayer() && player->key() != endedPlayerKey_;
}

void PlayerManager::handleRenderingComplete(const std::shared_ptr<AudioPlayer>& player) {
    if (!isCurrentAndRunning(player)) {
        return; // a retired, fading or pre-opened player's report says nothing about the current track
    }
    if (preloader_.handOverArmed()) {
        const double wait = kHandOverWaitSeconds + player->secondsUntilRenderedIsHeard();
        playerQueue_->asyncAfter(wait, [this, player] { handleTrackEnd(player); });
        return;
    }
    handleTrackEnd(player);
}

// The progress timer found a CUE sub-track at its end time.
void PlayerManager::handleTimedEnd(const std::shared_ptr<AudioPlayer>& player) {
    if (!isCurrentAndRunning(player) || preloader_.handOverArmed()) {
        return; // with a linked successor the engine's own report moves on
    }
    handleTrackEnd(player);
}

void PlayerManager::handleTrackEnd(const std::shared_ptr<AudioPlayer>& endedPlayer) {
    if (!isCurrentAndRunning(endedPlayer)) {
        return;
    }
    endedPlayerKey_ = endedPlayer->key();
    history_.completeOpenRow(); // played to its end, whatever share that was
    const std::shared_ptr<AudioPlayer> next = nextAudioPlayer();
    if (next && (endedPlayer->successor() == next || next->isPlaying())) {
        switchToPreloadedPlayer(); // the engine has already gone on with it
        return;
    }
    if (isCrossfadeEnabled() && !isCrossfading() && queue_.hasNext() &&
        crossfadeToNextTrack(crossfadeDuration(), nullptr)) {
        return;
    }
    if (isGaplessEnabled() && queue_.hasNext() && next) {
        switchToPreloadedPlayer();
    } else if (queue_.hasNext()) {
        performNext();
    } else {
        performStop();
    }
}

// Opens the queue's next track, then advances the queue and fades into it. False when nothing
// started: no next track, or one that is missing or cannot be opened; the playing track is then
// left as it was, and the next-track rules pass the entry over. `ending`: the player whose last
// seconds the fade overlaps, when it has not ended yet.
bool PlayerManager::crossfadeToNextTrack(double fadeSeconds, const std::shared_ptr<AudioPlayer>& ending) {
    const std::optional<Track> track = queue_.peekNextTrack();
    if (!track || !FilePathCodec::exists(PlayableTrackPath::of(*track))) {
        return false;
    }
    Result<std::shared_ptr<AudioPlayer>> incoming = openIncoming(*track);
    if (!incoming) {
        return false;
    }
    if (ending) {
        endedPlayerKey_ = ending->key();
        history_.completeOpenRow(); // the old track plays out to its end under the fade
    }
    setCrossfading(true);
    (void)queue_.nextTrack();
    setCurrentTrack(track);
    performCrossfadeToTrack(*track, fadeSeconds, std::move(incoming).value());
    return true;
}

void PlayerManager::switchToPreloadedPlayer() {
    const std::shared_ptr<AudioPlayer> next = nextAudioPlayer();
    if (!next) {
        performNext();
        return;
    }
    const std::optional<Track> track = queue_.nextTrack();
    if (!track) {
        preloader_.drop();
        performStop();
        return;
    }
    float gain = 0;
    {
        std::lock_guard guard(stateLock_);
        gain = PlayerVolume::replayGainVolume(volume_, replayGainMode_, track);
    }
    // A pre-open of a track that is no longer next never plays; the queue's next is loaded instead
    // (also when the player refuses its volume: the queue has already moved on to it).
    if (!preloader_.isPreparedFor(*track) || !next->setVolume(gain).ok()) {
        preloader_.drop();
        setCurrentTrack(track);
        startTrack(*track);
        return;
    }
    next->resume(); // already playing after the engine's hand-over; otherwise it starts here
    std::shared_ptr<AudioPlayer> ended;
    {
        std::lock_guard guard(stateLock_);
        ended = std::exchange(audioPlayer_, next);
        nextAudioPlayer_ = nullptr;
        currentTrack_ = track;
        playbackState_ = PlaybackState::playing;
    }
    preloader_.forget();
    retirePlayer(std::move(ended));
    missingRun_.clear();
    recordStart(*track);
    preloadNextTrack();
    notifyTrackChanged();
}

// ---- crossfade

void PlayerManager::performCrossfadeToTrack(const Track& track, double fadeSeconds,
                                            std::shared_ptr<AudioPlayer> fresh) {
    const std::shared_ptr<AudioPlayer> old = audioPlayer();
    if (!old) {
        retirePlayer(std::move(fresh));
        loadAndPlay(track);
        return;
    }
    std::shared_ptr<AudioPlayer> earlier;
    {
        std::lock_guard guard(stateLock_);
        earlier = std::exchange(fadingOutPlayer_, nullptr);
    }
    retirePlayer(std::move(earlier));
    crossfade_.cancel();
    preloader_.drop(); // the old player must not hand over to anything when it ends under the fade
    switchOutputSampleRate(track.sampleRate);
    float target = 0;
    {
        std::lock_guard guard(stateLock_);
        fadingOutPlayer_ = old;
        audioPlayer_ = fresh;
        playbackState_ = PlaybackState::playing;
        target = PlayerVolume::replayGainVolume(volume_, replayGainMode_, track);
    }
    // Each track keeps its own ReplayGain level: the old one fades from where it was.
    const float from = old->volume();
    crossfade_.start(fadeSeconds, [life = life_, fresh, target, from](int step) {
        life->with([&](PlayerManager& self) { self.crossfadeStep(step, fresh, target, from); });
    });
    missingRun_.clear();
    recordStart(track);
    preloadNextTrack();
    notifyTrackChanged();
}

// Main thread, once per step: the old player goes down as the new one comes up.
void PlayerManager::crossfadeStep(int step, const std::shared_ptr<AudioPlayer>& fadedIn, float target,
                                  float from) {
    std::shared_ptr<AudioPlayer> fading;
    std::shared_ptr<AudioPlayer> current;
    {
        std::lock_guard guard(stateLock_);
        fading = fadingOutPlayer_;
        current = audioPlayer_;
    }
    if (!fading) {
        return; // cut short (a pause): the new track already has its full level
    }
    if (!PlayerCrossfade::applyStep(step, *fading, current, fadedIn, target, from)) {
        return;
    }
    playerQueue_->async(
        [life = life_, fadedIn] { life->with([&](PlayerManager& self) { self.finishCrossfade(fadedIn); }); });
}

void PlayerManager::finishCrossfade(const std::shared_ptr<AudioPlayer>& fadedIn) {
    std::shared_ptr<AudioPlayer> faded;
    {
        std::lock_guard guard(stateLock_);
        if (audioPlayer_ != fadedIn) {
            return; // a later load or crossfade owns the players now
        }
        faded = std::exchange(fadingOutPlayer_, nullptr);
        isCrossfading_ = false;
    }
    retirePlayer(std::move(faded));
}

// The progress timer scheduled it: the current track has as much left as the fade lasts.
void PlayerManager::beginEndCrossfade(const std::shared_ptr<AudioPlayer>& player) {
    const std::optional<Track> track = currentTrack();
    const std::optional<Track> next = queue_.peekNextTrack();
    if (next && (!FilePathCodec::exists(PlayableTrackPath::of(*next)) || preloader_.failedOpen(*next))) {
        return; // the end of the track skips it; fading into nothing would cut this one short
    }
    const bool ready = track && next && isCurrentAndRunning(player) && player->isPlaying() &&
                       playbackState() == PlaybackState::playing && isCrossfadeEnabled() && !isCrossfading();
    const std::optional<double> fade =
        ready ? PlayerCrossfade::endFadeNow(crossfadeDuration(), *track, *player) : std::nullopt;
    // Too early after a seek back, or not possible now: a later tick schedules it again.
    if (!fade) {
        endCrossfadeKey_.store(0);
        return;
    }
    // Not opened: this track plays on untouched, and its end passes the entry over.
    (void)crossfadeToNextTrack(*fade, player);
}

void PlayerManager::retirePlayer(std::shared_ptr<AudioPlayer> player) {
    retired_.retire(std::move(player));
}

PlayerManager::TakenPlayers PlayerManager::takePlayersLocked() {
    return {std::exchange(audioPlayer_, nullptr), std::exchange(fadingOutPlayer_, nullptr),
            std::exchange(nextAudioPlayer_, nullptr)};
}

void PlayerManager::retirePlayers(TakenPlayers taken) {
    retirePlayer(std::move(taken.current));
    retirePlayer(std::move(taken.fading));
    retirePlayer(std::move(taken.upcoming));
}

void PlayerManager::retireAllPlayers() {
    TakenPlayers taken;
    {
        std::lock_guard guard(stateLock_);
        taken = takePlayersLocked();
    }
    preloader_.forget();
    retirePlayers(std::move(taken));
}

// ---- engine reports (event thread)

// Through the life guard: a report racing the destructor finds no manager, never a dead queue.
void PlayerManager::audioPlayerRenderingComplete(const std::shared_ptr<AudioPlayer>& player) {
    life_->with([&](PlayerManager& self) {
        self.playerQueue_->async([&self, player] { self.handleRenderingComplete(player); });
    });
}

void PlayerManager::audioPlayerDidHandOver(const std::shared_ptr<AudioPlayer>& player,
                                           const std::shared_ptr<AudioPlayer>& /*successor*/) {
    life_->with([&](PlayerManager& self) {
        self.playerQueue_->async([&self, player] { self.handleHandOver(player); });
    });
}

// The output goes on with the successor at once, but the ended track's last buffered frames are
// heard first: the switch to the next track (its start, its notices) waits until then.
void PlayerManager::handleHandOver(const std::shared_ptr<AudioPlayer>& ended) {
    const double wait = ended->secondsUntilRenderedIsHeard() - kHandOverLeadSeconds;
    if (wait <= 0) {
        handleTrackEnd(ended);
        return;
    }
    pendingHandOver_ = ended;
    playerQueue_->asyncAfter(wait, [this, ended] {
        if (pendingHandOver_ == ended) {
            completeHeardHandOver();
        }
    });
}

// A request in the meantime acts on what plays in the output: the switch is made first.
void PlayerManager::completeHeardHandOver() {
    if (std::shared_ptr<AudioPlayer> ended = std::exchange(pendingHandOver_, nullptr)) {
        handleTrackEnd(ended);
    }
}

std::shared_ptr<AudioNode>
PlayerManager::audioPlayerReconfigureProcessingGraph(const std::shared_ptr<AudioPlayer>& player,
                                                     AudioEngine& engine, const AudioFormat& /*format*/) {
    std::shared_ptr<AudioNode> mixer;
    life_->with([&](PlayerManager& self) {
        self.effects_.registerEngine(player->sharedEngine());
        mixer = engine.mainMixer();
    });
    return mixer;
}

void PlayerManager::audioPlayerEncounteredError(const std::shared_ptr<AudioPlayer>& player,
                                                const Error& error) {
    life_->with([&](PlayerManager& self) {
        self.playerQueue_->async([&self, player, error] { self.handlePlayerError(player, error); });
    });
}

// Only the current player's failure moves on; a broken pre-open is dropped, and the end of the
// current track then loads the next one itself.
void PlayerManager::handlePlayerError(const std::shared_ptr<AudioPlayer>& player, const Error& error) {
    if (player && player == nextAudioPlayer()) {
        preloader_.drop();
    } else if (player && player == audioPlayer()) {
        if (const std::optional<Track> track = currentTrack()) {
            qCWarning(lcPlayer).noquote()
                << "Playback of" << PlayableTrackPath::of(*track) << "ended early -" << error.message;
        }
        performNext();
    }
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
        completeHeardHandOver();
        {
            std::lock_guard guard(stateLock_);
            volume_ = clamped;
            if (audioPlayer_) {
                audioPlayer_->setVolume(
                    PlayerVolume::replayGainVolume(volume_, replayGainMode_, currentTrack_));
            }
        }
        armHandOverVolume();
        preferences_.setDouble(QStringLiteral("volume"), clamped);
        postOnMain(Notifications::volumeChanged, {{QStringLiteral("volume"), clamped}});
    });
}

void PlayerManager::applyVolume() {
    playerQueue_->async([this] {
        completeHeardHandOver();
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
        armHandOverVolume();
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

// ---- play history, play counts, favourites

void PlayerManager::finishPlayHistoryEntry() {
    if (!history_.hasOpenRow()) {
        return;
    }
    // Judged by the track the row was opened for and the player still playing it: the current
    // track may already be the one a skip goes to, or one a queue edit put in its place.
    const std::optional<Track>& track = history_.openTrack();
    const double time = filePosition(audioPlayer());
    // The share heard is judged within the track, also for a CUE sub-track.
    const double played = track && time >= 0 ? PlayableTrackPath::trackPosition(*track, time) : 0.0;
    history_.finish(played);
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
    history_.toggleFavoriteLater(track.id, favoriteDone(track));
}

void PlayerManager::setFavorite(const Track& track, bool favorite) {
    history_.setFavoriteLater(track.id, favorite, favoriteDone(track));
}

// Written and read back on the database queue, without the player queue waiting for it; the
// answer comes back to the player queue.
PlayHistoryRecorder::FavoriteStored PlayerManager::favoriteDone(const Track& track) {
    return [life = life_, track](std::optional<bool> favorite, std::optional<Track> reloaded) {
        life->with([&](PlayerManager& self) {
            self.playerQueue_->async([&self, track, favorite, reloaded = std::move(reloaded)] {
                self.favoriteStored(track, favorite, reloaded);
            });
        });
    };
}

// Player queue.
void PlayerManager::favoriteStored(const Track& track, std::optional<bool> favorite,
                                   const std::optional<Track>& reloaded) {
    if (!favorite) {
        return; // outside files and vanished rows have no flag to change
    }
    {
        std::lock_guard guard(stateLock_);
        if (currentTrack_ && currentTrack_->id == track.id) {
            currentTrack_ = reloaded;
        }
    }
    postOnMain(Notifications::trackFavoriteChanged,
               {{QStringLiteral("trackId"), QVariant::fromValue<qint64>(track.id)},
                {QStringLiteral("isFavorite"), *favorite}});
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
        playerQueue_->async([this, player] { handleTimedEnd(player); });
        return;
    }
    if (track) {
        armEndCrossfade(*track, player, time);
    }
    const double position = track && time >= 0 ? PlayableTrackPath::trackPosition(*track, time) : 0.0;
    NotificationCenter::defaultCenter().post(Notifications::playbackTimeChanged, QVariant(),
                                             {{QStringLiteral("currentTime"), position},
                                              {QStringLiteral("duration"), track ? track->duration : 0.0}});
}

// The fade overlaps the end of the track: it is scheduled on the player queue for the moment the
// remaining time equals the crossfade duration, from the last tick before that moment.
void PlayerManager::armEndCrossfade(const Track& track, const std::shared_ptr<AudioPlayer>& player,
                                    double time) {
    if (!player || time < 0 || !isCrossfadeEnabled() || isCrossfading()) {
        return;
    }
    const std::optional<double> lead = PlayerCrossfade::leadBeforeEndFade(
        crossfadeDuration(), track, *player, time, PlaybackProgressTimer::kIntervalSeconds);
    if (!lead || endCrossfadeKey_.exchange(player->key()) == player->key()) {
        return;
    }
    playerQueue_->asyncAfter(*lead, [this, player] { beginEndCrossfade(player); });
}
