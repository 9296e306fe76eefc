/*
 * Fills the service bundle with the addresses of the process-wide instances, so the struct owns
 * none of them and copies of it work on the same managers.
 */
#include "app/AppServices.h"

#include "database/DatabaseManager.h"
#include "library/ExternalTrackManager.h"
#include "library/MediaScannerManager.h"
#include "library/SecurityBookmarkManager.h"
#include "metadata/ArtworkManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/RadioManager.h"
#include "playlists/PlaylistManager.h"
#include "scripting/ScriptingEngine.h"
#include "shared/Preferences.h"

// showSettings and chooseArtwork keep their empty defaults, so the caller sets them or goes
// without those features.
AppServices AppServices::shared() {
    AppServices services;
    services.database = &DatabaseManager::shared();
    services.preferences = &Preferences::standard();
    services.nowPlaying = &NowPlayingManager::shared();
    services.player = &PlayerManager::shared();
    services.queue = &QueueManager::shared();
    services.progress = &PlaybackProgressManager::shared();
    services.radio = &RadioManager::shared();
    services.artwork = &ArtworkManager::shared();
    services.externalTracks = &ExternalTrackManager::shared();
    services.bookmarks = &SecurityBookmarkManager::shared();
    services.playlists = &PlaylistManager::shared();
    services.scripts = &ScriptingEngine::shared();
    // The return type is spelled out because a deduced one would drop the reference and ask for a
    // copy of the manager.
    services.scanner = []() -> MediaScannerManager& { return MediaScannerManager::shared(); };
    return services;
}
