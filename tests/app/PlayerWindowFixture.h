/*
 * Gives window tests a scanner, an outside-track manager and menus on top of the base fixture's
 * library, queue and player. SetUp builds them before any window exists; window() then passes the
 * services on, installs the menus, and shows and activates the result. The fixture owns the
 * windows it makes, while services() holds plain pointers and lambdas into the fixture, so
 * TearDown destroys the windows before what they point to.
 */
#pragma once

#include "app/AppMenus.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "library/ExternalTrackManager.h"
#include "library/MediaScannerManager.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"

#include <QApplication>

#include <functional>
#include <memory>

// Main windows over a real player (offline output), queue, scanner and outside-file manager of the
// test's own, with the program's menus installed on each.
class PlayerWindowFixture : public player_fixture::PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        // No scan starts at creation, so the library is not changed behind a test's back.
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        // A folder, so windows open on their main layout.
        library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                            {dir.filePath("music")});
        externalTracks = std::make_unique<ExternalTrackManager>(
            ExternalTrackManager::Dependencies{library.db(), queue, player()});
        AppMenus::Commands commands;
        commands.player = &player();
        // The hook is looked up when the command runs, so a test may set it after SetUp; left
        // empty, the command does nothing, where calling an empty std::function would throw.
        commands.toggleMiniPlayer = [this] {
            if (toggleMiniPlayer) {
                toggleMiniPlayer();
            }
        };
        commands.toggleImmersive = [this] {
            if (toggleImmersive) {
                toggleImmersive();
            }
        };
        menus = std::make_unique<AppMenus>(commands);
    }

    void TearDown() override {
        windows.clear();
        menus.reset();
        // Null when SetUp stopped before making it. Scans are waited for while the library
        // database they were given is still open.
        if (scanner) {
            scanner->waitForScans();
        }
        externalTracks.reset();
        PlayerManagerFixture::TearDown();
    }

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.player = &player();
        s.queue = &queue;
        s.externalTracks = externalTracks.get();
        s.showSettings = [this](std::optional<SettingsTab> tab) {
            ++settingsShown;
            settingsTab = tab;
        };
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        return s;
    }

    MainWindow* window() {
        windows.push_back(std::make_unique<MainWindow>(services()));
        MainWindow* made = windows.back().get();
        menus->install(made);
        made->show();
        activate(*made);
        EXPECT_EQ(made->contentView()->face(), ContentView::Face::mainLayout);
        return made;
    }

    static void activate(QWidget& window) {
        window.activateWindow();
        // activateWindow is only a request to the window system, so the active window is also set
        // directly.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    std::unique_ptr<MediaScannerManager> scanner;
    std::unique_ptr<ExternalTrackManager> externalTracks;
    std::unique_ptr<AppMenus> menus;
    std::function<void()> toggleMiniPlayer;
    std::function<void()> toggleImmersive;
    // Held by pointer, so a window keeps its address when the vector grows for another.
    std::vector<std::unique_ptr<MainWindow>> windows;
    int settingsShown = 0;
    std::optional<SettingsTab> settingsTab;
};
