#pragma once

#include <functional>

class ArtworkManager;
class AudioOutputManager;
class iCloudBackupManager;
class LastFMManager;
class LyricsManager;
class MediaScannerManager;
class PlayerManager;
class Preferences;
class QueueManager;
class RemoteServerManager;
class SecurityBookmarkManager;

// What the settings window works with; the application hands in its shared managers, a widget test
// managers of its own. Unset optional ones leave their controls out or inert.
struct SettingsServices {
    Preferences* preferences = nullptr;
    PlayerManager* player = nullptr;
    QueueManager* queue = nullptr;
    LastFMManager* lastFM = nullptr;
    AudioOutputManager* audioOutput = nullptr;
    std::function<MediaScannerManager&()> scanner;
    SecurityBookmarkManager* bookmarks = nullptr;
    iCloudBackupManager* backup = nullptr;
    ArtworkManager* artwork = nullptr;
    LyricsManager* lyrics = nullptr;
    // The remote control's card on the Playback tab; none: no card.
    RemoteServerManager* remote = nullptr;
    // "Restart Now" after a restore: the program quits the normal way and starts again.
    std::function<void()> restart;
};
