#pragma once

#include "../views/player/PlayerViewsFixture.h"

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "library/MediaScannerManager.h"

#include <QApplication>

#include <memory>

// A whole main window (control bar, side panel, pages) over the player views' managers and a
// scanner that holds a library folder, so the window opens on its main layout.
class WholeWindowFixture : public PlayerViewsFixture {
protected:
    void TearDown() override {
        window_.reset();
        if (scanner_) {
            scanner_->waitForScans();
        }
        scanner_.reset();
        PlayerViewsFixture::TearDown();
    }

    AppServices windowServices() {
        if (!scanner_) {
            MediaScannerManager::Options options;
            options.requestBackup = [] {};
            options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
            options.scanAtCreation = false;
            scanner_ = std::make_unique<MediaScannerManager>(library.db(), options);
            library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                                {dir.filePath("music")});
        }
        AppServices s = services();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner_; };
        return s;
    }

    // Shown, active, 1200 × 800.
    MainWindow* openWindow() {
        window_ = std::make_unique<MainWindow>(windowServices());
        MainWindow* made = window_.get();
        made->resize(1200, 800);
        made->show();
        made->activateWindow();
        QApplication::setActiveWindow(made);
        QApplication::processEvents();
        return made;
    }

    std::unique_ptr<MediaScannerManager> scanner_;
    std::unique_ptr<MainWindow> window_;
};
