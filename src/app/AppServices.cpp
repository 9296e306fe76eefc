#include "app/AppServices.h"

#include "database/DatabaseManager.h"
#include "library/MediaScannerManager.h"
#include "playback/NowPlayingManager.h"
#include "shared/Preferences.h"

AppServices AppServices::shared() {
    AppServices services;
    services.database = &DatabaseManager::shared();
    services.preferences = &Preferences::standard();
    services.nowPlaying = &NowPlayingManager::shared();
    services.scanner = []() -> MediaScannerManager& { return MediaScannerManager::shared(); };
    return services;
}
