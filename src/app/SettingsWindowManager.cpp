/*
 * Makes the settings window at the first show() and reuses it afterwards. show() calls the
 * services factory only when no view exists, so this class does not ask for the managers any
 * earlier; it then places a hidden window, selects the tab if one is named and brings the window
 * to the front.
 */
#include "app/SettingsWindowManager.h"

#include "library/MediaScannerManager.h"
#include "library/SecurityBookmarkManager.h"
#include "metadata/ArtworkManager.h"
#include "playback/AudioOutputManager.h"
#include "playback/LyricsManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "remote/RemoteServerManager.h"
#include "remote/views/RemoteControlSection.h"
#include "settings/LastFMManager.h"
#include "settings/iCloudBackupManager.h"
#include "settings/views/PlaybackSettingsTab.h"
#include "settings/views/SettingsView.h"
#include "shared/Preferences.h"
#include "ui/WindowPlacement.h"

#include <QApplication>

SettingsServices SettingsWindowManager::sharedServices(std::function<void()> restart) {
    SettingsServices s;
    s.preferences = &Preferences::standard();
    s.player = &PlayerManager::shared();
    s.queue = &QueueManager::shared();
    s.lastFM = &LastFMManager::shared();
    s.audioOutput = &AudioOutputManager::shared();
    // A function, not a reference: shared() runs when the scanner is asked for, not while this
    // struct is filled.
    s.scanner = []() -> MediaScannerManager& { return MediaScannerManager::shared(); };
    s.bookmarks = &SecurityBookmarkManager::shared();
    s.backup = &iCloudBackupManager::shared();
    s.artwork = &ArtworkManager::shared();
    s.lyrics = &LyricsManager::shared();
    s.remote = &RemoteServerManager::shared();
    s.restart = std::move(restart);
    return s;
}

SettingsWindowManager::SettingsWindowManager(ServicesFactory services) : services_(std::move(services)) {}

// Defined here, where SettingsView is a complete type, as the unique_ptr needs to delete it.
SettingsWindowManager::~SettingsWindowManager() = default;

QWidget* SettingsWindowManager::settingsWindow() const {
    return view_.get();
}

void SettingsWindowManager::show(std::optional<SettingsTab> tab) {
    // The window it is opened from, usually a main window; not the settings window itself.
    QWidget* anchor = QApplication::activeWindow();
    if (anchor && view_ && anchor == view_.get()) {
        anchor = nullptr;
    }
    if (!view_) {
        const SettingsServices services = services_();
        view_ = std::make_unique<SettingsView>(services);
        // The card is built from both objects dereferenced, so it is left out when either is null.
        if (services.remote && services.preferences) {
            view_->playbackTab()->addCard(new RemoteControlSection(*services.remote, *services.preferences));
        }
        view_->setWindowFlag(Qt::Window);
        view_->setWindowTitle(QString::fromLatin1(title));
    }
    // A window already on screen keeps its place; a hidden one is centred again at each opening.
    if (!view_->isVisible()) {
        WindowPlacement::centreOver(view_.get(), anchor,
                                    QSize(SettingsView::idealWidth, SettingsView::idealHeight));
    }
    if (tab) {
        view_->selectTab(*tab);
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
}

void SettingsWindowManager::toggle() {
    // A visible window closes even if it is behind others or not active.
    if (view_ && view_->isVisible()) {
        view_->close();
        return;
    }
    show();
}
