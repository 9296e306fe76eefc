// The settings window opened the first time over a 100,000-track library whose folder is listed
// on the Library tab and a 2 GB artwork cache of 100,000 sparse files (no disk used): the time to
// its first paint, and the longest stall of the main loop after that until the measured cache
// size is shown.
#include "library/MediaScannerManager.h"
#include "playback/LyricsManager.h"
#include "settings/views/GeneralSettingsTab.h"
#include "settings/views/SettingsView.h"
#include "support/BenchLibrary.h"
#include "support/BenchPlayerStack.h"
#include "support/GuiBenchSupport.h"
#include "support/MainLoopStallMeter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTracks = 100000;
constexpr int kCacheFiles = 100000;
constexpr qint64 kCacheFileBytes = 21475; // 100,000 of them: 2.15 GB as the window counts it

struct LargeProfile {
    QTemporaryDir home;
    std::unique_ptr<BenchPlayerStack> stack;
    std::unique_ptr<MediaScannerManager> scanner;
    QString error;

    LargeProfile() {
        // The caches are measured in the application-support folder: this profile's own.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, home.filePath(name).toUtf8());
        }
        if (!makeSparseCache(home.filePath("XDG_DATA_HOME/Velmora/ArtworkCache"))) {
            error = "the artwork cache could not be made";
            return;
        }
        stack = std::make_unique<BenchPlayerStack>();
        BenchLibrary::importLikeScan(*stack->db, BenchLibrary::generateTracks(kTracks));
        stack->startPlayer(44100);
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(*stack->db, options);
        scanner->addLibraryPath(QStringLiteral("/music"), false);
    }

    // Files whose length is set and nothing written: their size counts, their blocks are never used.
    static bool makeSparseCache(const QString& folder) {
        for (int i = 0; i < kCacheFiles; ++i) {
            const QString sub = folder + QStringLiteral("/%1").arg(i / 1000, 3, 10, QLatin1Char('0'));
            if (i % 1000 == 0 && !QDir().mkpath(sub)) {
                return false;
            }
            QFile file(sub + QStringLiteral("/%1.jpg").arg(i));
            if (!file.open(QIODevice::WriteOnly) || !file.resize(kCacheFileBytes)) {
                return false;
            }
        }
        return true;
    }

    SettingsServices services() {
        SettingsServices s;
        s.preferences = stack->preferences.get();
        s.player = stack->player.get();
        s.queue = stack->queue.get();
        s.lastFM = stack->lastFM.get();
        s.lyrics = &stack->lyrics;
        s.artwork = stack->artwork.get();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        return s;
    }
};

void BM_SettingsWindowFirstPaint(benchmark::State& state) {
    LargeProfile profile;
    if (!profile.error.isEmpty()) {
        state.SkipWithError(profile.error.toUtf8().constData());
        return;
    }
    GuiBenchSupport::spin(500);
    double stallMs = 0;
    QString shownSize;
    for (auto _ : state) {
        GuiBenchSupport::PaintWatch watch;
        QElapsedTimer timer;
        timer.start();
        SettingsView view(profile.services());
        view.installEventFilter(&watch);
        view.show();
        while (!watch.painted && timer.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!watch.painted) {
            state.SkipWithError("the window was not painted");
            return;
        }
        // From the first paint on, while the worker measures the caches.
        MainLoopStallMeter stalls;
        GeneralSettingsTab* general = view.generalTab();
        const QString before = general->cacheSizeText();
        while (general->cacheSizeText() == before && timer.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        stallMs = stalls.longestMs();
        shownSize = general->cacheSizeText();
    }
    state.counters["stall_until_size_ms"] = stallMs;
    state.SetLabel(shownSize.toStdString());
}

BENCHMARK(BM_SettingsWindowFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
