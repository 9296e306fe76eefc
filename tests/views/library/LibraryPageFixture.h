#pragma once

#include "app/AppServices.h"
#include "library/MediaScannerManager.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <memory>

// A library page over a library file of the test's own with the real queue and player (offline
// output), and a scanner that does not scan by itself.
class LibraryPageFixture : public player_fixture::PlayerManagerFixture {
protected:
    AppServices services() {
        if (!scanner) {
            MediaScannerManager::Options options;
            options.requestBackup = [] {};
            options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
            options.scanAtCreation = false;
            scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        }
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.player = &player();
        s.queue = &queue;
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        return s;
    }
    void TearDown() override {
        if (scanner) {
            scanner->waitForScans();
        }
        PlayerManagerFixture::TearDown();
    }

    // The column of a table's model, top to bottom, as shown.
    static QStringList column(const QAbstractItemModel* model, int section) {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row) {
            values << model->index(row, section).data().toString();
        }
        return values;
    }

    std::unique_ptr<MediaScannerManager> scanner;
};
