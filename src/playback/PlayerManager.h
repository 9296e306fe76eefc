#pragma once

#include "audio/engine/AudioPlayerDelegate.h"
#include "models/Track.h"
#include "playback/OutputSampleRateSwitcher.h"
#include "playback/PlayHistoryRecorder.h"
#include "playback/PlaybackProgressTimer.h"
#include "playback/PlaybackState.h"
#include "playback/PlayedTimeClock.h"
#include "playback/PlayerCrossfade.h"
#include "playback/PlayerPreloader.h"
#include "playback/ReplayGainMode.h"
#include "playback/RetiredPlayers.h"

#include <QObject>
#include <QSet>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioOutput;
class AudioOutputManager;
class AudioPlayer;
class DatabaseManager;
class DispatchQueue;
class EffectChainManager;
class LastFMManager;
class Preferences;
class QueueManager;

// The one owner of playback: the engine player of the current track, the playback state and the
// current track. Transport requests from any thread become work on the serial player queue; what
// happened is posted on the main thread. The queue decides the order, the player only plays it.
class PlayerManager : public QObject, public AudioPlayerDelegate {
    Q_OBJECT
public:
    struct Dependencies {
        QueueManager& queue;
        DatabaseManager& database;
        Preferences& preferences;
        std::shared_ptr<AudioOutput> output;
        AudioOutputManager* outputManager = nullptr; // none: the output rate is never switched
        EffectChainManager& effects;
        LastFMManager& lastFM;
        double playCountDelay = kPlayCountDelaySeconds;
        double cleanupDelay = kCleanupDelaySeconds;
    };

    static constexpr double kPreviousRestartSeconds = 3.0;
    static constexpr double kPlayCountDelaySeconds = 5.0;
    static constexpr double kCleanupDelaySeconds = 3.0;
    static constexpr int kCrossfadeSteps = PlayerCrossfade::kSteps;

    static PlayerManager& shared();
    explicit PlayerManager(Dependencies dependencies);
    ~PlayerManager() override;

    // Transport; any thread, asynchronous.
    void play();
    void playTrack(const Track& track);
    // Starts the queue entry at `index` itself, so a later duplicate of a track plays as that entry;
    // an index outside the queue (checked on the player queue) does nothing.
    void playQueueIndex(int index);
    void pause();
    void stop();
    void next();
    void previous();
    // Seconds within the current track; NaN is ignored.
    void seek(double seconds);
    void setVolume(float volume);
    void setReplayGainMode(ReplayGainMode mode);
    void applyVolume();
    void toggleFavorite(const Track& track);
    // Stores the given flag (several tracks made favourites at once must not flip), with the same
    // reload of the current track and notice as toggleFavorite.
    void setFavorite(const Track& track, bool favorite);

    // Lock-guarded accessors; never call them while holding another lock of the player.
    PlaybackState playbackState() const { return locked(playbackState_); }
    std::optional<Track> currentTrack() const { return locked(currentTrack_); }
    float volume() const { return locked(volume_); }
    ReplayGainMode replayGainMode() const { return locked(replayGainMode_); }
    bool isCrossfadeEnabled() const { return locked(isCrossfadeEnabled_); }
    void setCrossfadeEnabled(bool enabled) { setLocked(isCrossfadeEnabled_, enabled); }
    double crossfadeDuration() const { return locked(crossfadeDuration_); }
    void setCrossfadeDuration(double seconds) { setLocked(crossfadeDuration_, seconds); }
    bool isGaplessEnabled() const { return locked(isGaplessEnabled_); }
    void setGaplessEnabled(bool enabled) { setLocked(isGaplessEnabled_, enabled); }
    bool isCrossfading() const { return locked(isCrossfading_); }
    void setCrossfading(bool crossfading) { setLocked(isCrossfading_, crossfading); }
    std::shared_ptr<AudioPlayer> audioPlayer() const { return locked(audioPlayer_); }
    // The pre-opened next track, silent until the hand-over; none when nothing is opened ahead.
    std::shared_ptr<AudioPlayer> nextAudioPlayer() const { return locked(nextAudioPlayer_); }
    // Seconds into the current track (for a CUE sub-track, from its start); 0 when unknown.
    double currentPosition() const;
    // Track seconds per second while playing (the effects' speed change); 1 without a player.
    double playbackRate() const;

    DispatchQueue& playerQueue() const { return *playerQueue_; }

    // Engine reports, on the engine's event thread.
    void audioPlayerRenderingComplete(const std::shared_ptr<AudioPlayer>& player) override;
    std::shared_ptr<AudioNode>
    audioPlayerReconfigureProcessingGraph(const std::shared_ptr<AudioPlayer>& player, AudioEngine& engine,
                                          const AudioFormat& format) override;
    void audioPlayerEncounteredError(const std::shared_ptr<AudioPlayer>& player, const Error& error) override;
    void audioPlayerDidHandOver(const std::shared_ptr<AudioPlayer>& player,
                                const std::shared_ptr<AudioPlayer>& successor) override;

private:
    struct Life;

    // Player queue.
    void performPlay();
    PlayHistoryRecorder::FavoriteStored favoriteDone(const Track& track);
    void favoriteStored(const Track& track, std::optional<bool> favorite,
                        const std::optional<Track>& reloaded);
    void performPlayTrack(const Track& track);
    void performPlayQueueIndex(int index);
    void performPause();
    void performStop();
    void performNext();
    void performPrevious();
    void performSeek(double seconds);
    void startTrack(const Track& track);
    void skipMissingTrack(const Track& track);
    void skipUnplayableTrack(const Track& track, const QString& reason);
    // A crossfade's incoming player, opened silently; the reason when the track cannot be opened.
    Result<std::shared_ptr<AudioPlayer>> openIncoming(const Track& track);
    void loadAndPlay(const Track& track);
    void afterLoad(const Track& track, std::shared_ptr<AudioPlayer> player);
    void recordStart(const Track& track);
    void performCrossfadeToTrack(const Track& track, double fadeSeconds, std::shared_ptr<AudioPlayer> fresh);
    bool crossfadeToNextTrack(double fadeSeconds, const std::shared_ptr<AudioPlayer>& ending);
    void beginEndCrossfade(const std::shared_ptr<AudioPlayer>& player);
    void finishCrossfade(const std::shared_ptr<AudioPlayer>& fadedIn);
    void preloadNextTrack();
    void armHandOverVolume();
    void handleRenderingComplete(const std::shared_ptr<AudioPlayer>& player);
    void handleTimedEnd(const std::shared_ptr<AudioPlayer>& player);
    void handleTrackEnd(const std::shared_ptr<AudioPlayer>& endedPlayer);
    void handleHandOver(const std::shared_ptr<AudioPlayer>& ended);
    void completeHeardHandOver();
    bool isCurrentAndRunning(const std::shared_ptr<AudioPlayer>& player) const;
    void switchToPreloadedPlayer();
    void handlePlayerError(const std::shared_ptr<AudioPlayer>& player, const Error& error);
    void retirePlayer(std::shared_ptr<AudioPlayer> player);
    // The three player fields, emptied together so no report finds one of them half-retired.
    struct TakenPlayers {
        std::shared_ptr<AudioPlayer> current;
        std::shared_ptr<AudioPlayer> fading;
        std::shared_ptr<AudioPlayer> upcoming;
    };
    TakenPlayers takePlayersLocked(); // stateLock_ held
    void retirePlayers(TakenPlayers taken);
    void retireAllPlayers();
    // The current, pre-opened, fading and retired players.
    std::vector<std::shared_ptr<AudioPlayer>> allPlayers() const;
    void finishPlayHistoryEntry();
    void switchOutputSampleRate(std::optional<std::int64_t> sampleRate);
    void setCurrentTrack(std::optional<Track> track) { setLocked(currentTrack_, std::move(track)); }
    // One field read or written under stateLock_.
    template <class T> T locked(const T& field) const {
        std::lock_guard guard(stateLock_);
        return field;
    }
    template <class T> void setLocked(T& field, T value) {
        std::lock_guard guard(stateLock_);
        field = std::move(value);
    }
    double filePosition(const std::shared_ptr<AudioPlayer>& player) const;

    // Any thread.
    void onPlayerQueue(void (PlayerManager::*body)());
    void scheduleCountPlay(const Track& track);
    void countPlay(const Track& track, std::uint64_t start);
    void loadSettings();
    void schedulePreload();
    void notifyPlaybackStateChanged();
    void notifyTrackChanged();
    static void postOnMain(const QString& name, const QVariantMap& userInfo = {});

    // Main thread.
    void handleQueueChanged();
    void playbackTimerTick();
    void armEndCrossfade(const Track& track, const std::shared_ptr<AudioPlayer>& player, double time);
    void crossfadeStep(int step, const std::shared_ptr<AudioPlayer>& fadedIn, float target, float from);

    QueueManager& queue_;
    Preferences& preferences_;
    std::shared_ptr<AudioOutput> output_;
    OutputSampleRateSwitcher sampleRateSwitcher_;
    EffectChainManager& effects_;
    LastFMManager& lastFM_;
    const double playCountDelay_;

    // Lock order: stateLock_ before QueueManager's queue lock, before the retired players' clean-up
    // lock, before the database queue. Guards the fields below it and the three player fields.
    mutable std::mutex stateLock_;
    PlaybackState playbackState_ = PlaybackState::stopped;
    std::optional<Track> currentTrack_;
    float volume_ = 0.8f;
    bool isCrossfadeEnabled_ = false;
    double crossfadeDuration_ = 3.0;
    bool isGaplessEnabled_ = true;
    ReplayGainMode replayGainMode_ = ReplayGainMode::off;
    bool isCrossfading_ = false;
    std::shared_ptr<AudioPlayer> audioPlayer_;     // written on the player queue only
    std::shared_ptr<AudioPlayer> nextAudioPlayer_; // pre-opened next track (gapless hand-over)
    std::shared_ptr<AudioPlayer> fadingOutPlayer_; // previous track during a crossfade

    // Player queue only.
    PlayHistoryRecorder history_;
    std::optional<Track> previousTrackForScrobble_;
    PlayedTimeClock playedTime_; // how long previousTrackForScrobble_ has been heard
    bool seekingDisabledForCurrentTrack_ = false;
    // The player whose end was last acted on: the engine's report, the CUE end check and an early
    // crossfade each reach the end, and only the first one counts.
    std::uint64_t endedPlayerKey_ = 0;
    // Tracks found missing since the last track that could be opened; a second visit ends the run.
    QSet<std::int64_t> missingRun_;
    bool continuingMissingRun_ = false;
    // A player the engine has handed over from whose end is not heard yet.
    std::shared_ptr<AudioPlayer> pendingHandOver_;

    // Each start has its own number, so a play counts only for the start still current.
    std::atomic<std::uint64_t> startGeneration_{0};

    // The player an end-of-track crossfade is scheduled for (any thread).
    std::atomic<std::uint64_t> endCrossfadeKey_{0};
    std::atomic<bool> preloadPending_{false};

    PlaybackProgressTimer progressTimer_;
    RetiredPlayers retired_;
    PlayerPreloader preloader_; // player queue only
    PlayerCrossfade crossfade_;
    std::shared_ptr<Life> life_;
    // Last, so it is destroyed first: tasks it still runs find every other member alive.
    std::unique_ptr<DispatchQueue> playerQueue_;
};
