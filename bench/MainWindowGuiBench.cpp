// A main window over a 100,000-track library: from show (and from construction) to the first paint
// of its main layout.
#include "support/GuiBenchSupport.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "library/MediaScannerManager.h"
#include "shared/Preferences.h"
#include "support/BenchLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Opens one main window after another over a single stored library and times each up to its first
// paint. The library lends its services to every window, and an event filter on the main layout
// tells when the paint has come. Both benchmarks share one routine and differ only in whether the
// window's constructor is on the clock.
constexpr int kLibrarySize = 100'000;

struct Library {
    // Declared first and so destroyed last: the scanner goes before the database it refers to, and
    // the folder outlives the database file in it.
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<MediaScannerManager> scanner;

    Library() {
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        TrackDAO dao(*db, BenchLibrary::makeEntityCache());
        const QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kLibrarySize);
        // One transaction per 500 rows, 200 in all; the min() keeps a shorter last batch within
        // the list.
        for (qsizetype from = 0; from < tracks.size(); from += 500) {
            db->dbQueue().sync([&] {
                db->beginTransaction();
                for (qsizetype i = from; i < std::min<qsizetype>(from + 500, tracks.size()); ++i) {
                    (void)dao.insertTrack(tracks[i]);
                }
                db->commitTransaction();
            });
        }
        db->insert("INSERT INTO library_paths (path, date_added) VALUES ('/music', 0)");
        preferences = std::make_unique<Preferences>(dir.filePath("preferences.json"), 0.5);
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(*db, options);
    }

    // The pointers stay owned by this Library and the scanner callback captures this, so the
    // Library must outlive every window given these services.
    AppServices services() {
        AppServices s;
        s.database = db.get();
        s.preferences = preferences.get();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        return s;
    }
};

Library& library() {
    return GuiBenchSupport::untilQuit<Library>();
}

using GuiBenchSupport::PaintWatch;

void runWindow(benchmark::State& state, bool countConstruction) {
    Library& lib = library();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<MainWindow>(lib.services());
        PaintWatch watch;
        // Installed before show(), so that the first paint cannot slip past the filter.
        window->contentView()->mainLayout()->installEventFilter(&watch);
        if (!countConstruction) {
            timer.restart();
        }
        window->show();
        // Handles events in slices of about 1 ms and returns at once when none are pending, so the
        // flag is looked at again soon after the paint.
        while (!watch.painted) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Manual time is given in seconds: 25,000,000 ns becomes 0.025 and is printed as 25 ms.
        // What follows in the iteration is not counted.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (window->contentView()->face() != ContentView::Face::mainLayout) {
            state.SkipWithError("the window did not show its main layout");
            break;
        }
        window.reset();
        // Carries out the deleteLater() calls still pending from this window, so their cost does
        // not fall into the next iteration's time.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_ShowToFirstPaint(benchmark::State& state) {
    runWindow(state, false);
}

void BM_NewWindowToFirstPaint(benchmark::State& state) {
    runWindow(state, true);
}

BENCHMARK(BM_ShowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NewWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
