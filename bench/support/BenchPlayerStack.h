#pragma once

#include "app/AppServices.h"
#include "audio/output/AudioOutput.h"
#include "database/DatabaseManager.h"
#include "effects/EffectChainManager.h"
#include "metadata/ArtworkManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "platform/Keychain.h"
#include "settings/LastFMManager.h"
#include "shared/Preferences.h"

#include <QTemporaryDir>

#include <memory>

// The playing stack the player widget benchmarks drive, on the offline output: a library and
// preferences in a folder of its own, lyrics lookups refused at once instead of reaching the web.
// A benchmark fills the library, then calls startPlayer().
struct BenchPlayerStack {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<QueueManager> queue;
    std::shared_ptr<AudioOutput> output;
    EffectChainManager effects;
    Keychain keychain;
    std::unique_ptr<LastFMManager> lastFM; // signed out: no services.conf key, never started
    std::unique_ptr<PlayerManager> player;
    std::unique_ptr<ArtworkManager> artwork;
    LyricsManager lyrics;
    std::unique_ptr<NowPlayingManager> nowPlaying;
    std::unique_ptr<PlaybackProgressManager> progress;

    BenchPlayerStack();
    ~BenchPlayerStack();
    BenchPlayerStack(const BenchPlayerStack&) = delete;
    BenchPlayerStack& operator=(const BenchPlayerStack&) = delete;

    void startPlayer(int rate);
    // Stops playback and waits for the player's queue (again when already stopped: harmless).
    void stopPlayer();
    AppServices services() const;
};
