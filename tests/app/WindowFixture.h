#pragma once

#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "library/MediaScannerManager.h"
#include "shared/DispatchQueue.h"
#include "shared/Preferences.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/TestLibrary.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Main windows over a library file, a scanner and preferences of the test's own: the real managers,
// handed in as the program hands in the shared ones.
struct WindowFixture {
    TestLibrary library;
    QTemporaryDir dir;
    Preferences preferences{dir.filePath("preferences.json"), 0.0};
    std::unique_ptr<MediaScannerManager> scanner;
    int scannerUses = 0;

    WindowFixture() {
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(library.db(), options);
    }
    // The windows' loads run on the global queue and read the library, which goes with the fixture
    // (the program's outlives every window).
    ~WindowFixture() {
        scanner->waitForScans();
        DispatchQueue::global().waitForTasks();
    }

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.scanner = [this]() -> MediaScannerManager& {
            ++scannerUses;
            return *scanner;
        };
        return s;
    }

    std::unique_ptr<MainWindow> window() {
        auto window = std::make_unique<MainWindow>(services());
        window->show();
        QApplication::processEvents();
        return window;
    }

    static void activate(QWidget& window) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    // A folder with one real FLAC file in it.
    QString musicFolder(const QString& name) {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        AudioFixtures::Spec spec;
        spec.tags = {{"TITLE", "Tone"}, {"ARTIST", "Fixture"}, {"ALBUM", "Fixtures"}};
        AudioFixtures::make(spec, folder, "tone");
        return folder;
    }

    QString count(const QString& table) { return library.scalar("SELECT COUNT(*) FROM " + table); }
};
