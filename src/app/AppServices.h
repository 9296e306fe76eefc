#pragma once

#include "settings/SettingsTab.h"

#include <functional>
#include <optional>

struct Album;
class ArtworkManager;
class DatabaseManager;
class ExternalTrackManager;
class MediaScannerManager;
class NowPlayingManager;
class PlaybackProgressManager;
class PlayerManager;
class PlaylistManager;
class Preferences;
class QueueManager;
class RadioManager;
class ScriptCatalog;
class SecurityBookmarkManager;

// The managers a view works with, handed to it instead of reaching for the shared instances, so a
// widget test can build a view over a library and managers of its own.
struct AppServices {
    DatabaseManager* database = nullptr;
    Preferences* preferences = nullptr;
    // Optional: without it the window has no tint.
    NowPlayingManager* nowPlaying = nullptr;
    // Playback; views that play, queue or show progress need them, others leave them unset.
    PlayerManager* player = nullptr;
    QueueManager* queue = nullptr;
    PlaybackProgressManager* progress = nullptr;
    RadioManager* radio = nullptr;
    ArtworkManager* artwork = nullptr;
    // Lazy: the empty-library check is the first use of the scanner, and creating the scanner
    // starts the scan of the library folders.
    std::function<MediaScannerManager&()> scanner;
    // The window's outside world: files dropped on it, the library folders it lost access to, the
    // sidebar's playlist import and the settings window. Unset, the window leaves them out.
    ExternalTrackManager* externalTracks = nullptr;
    SecurityBookmarkManager* bookmarks = nullptr;
    PlaylistManager* playlists = nullptr;
    // The settings window, on the tab named or on the one it showed last.
    std::function<void(std::optional<SettingsTab>)> showSettings;
    // The artwork picker for an album. Unset, the menus leave "Choose Artwork..." out.
    std::function<void(const Album&)> chooseArtwork;
    // The scripts of the Scripts page and menu. Unset, the page shows no scripts.
    ScriptCatalog* scripts = nullptr;

    // The process's shared managers.
    static AppServices shared();
};
