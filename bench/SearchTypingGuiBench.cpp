// Typing into the toolbar search field of a main window over the realistic 100,000-track library
// while a scan of 5,000 new files writes into it: the longest time the main loop went without turning,
// from the first key to the scan's end (its last notice included). Each round removes the scanned files'
// tracks and the folder's scan date again, so every scan walks the folder as new and writes all 5,000.
#include "app/ContentView.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "database/DatabaseManager.h"
#include "library/MediaScannerManager.h"
#include "playlists/SearchManager.h"
#include "support/BenchLibrary.h"
#include "support/BenchPlayerStack.h"
#include "support/GuiBenchSupport.h"
#include "support/MainLoopStallMeter.h"
#include "support/ToneFiles.h"
#include "support/ZipfLibrary.h"
#include "ui/SearchTextField.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using GuiBenchSupport::spin;

constexpr int kLibrarySize = 100'000;
constexpr int kScannedFiles = 5'000;
// Between two keys: a quick typist's pace.
constexpr int kKeyGapMs = 60;

template <class Done> bool spinUntil(Done done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The library, a folder of 5,000 tagged FLAC files outside it, and a main window.
struct Stage : BenchPlayerStack {
    QString music;
    std::unique_ptr<MediaScannerManager> scanner;
    std::unique_ptr<MainWindow> window;
    bool ready = false;

    Stage() {
        BenchLibrary::importLikeScan(*db, ZipfLibrary::generateTracks(kLibrarySize));
        music = dir.filePath(QStringLiteral("New Music"));
        if (!makeFiles()) {
            return;
        }
        startPlayer(44100);
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(*db, options);
        scanner->addLibraryPath(music, false);
        scanner->addLibraryPath(music, false);
        AppServices s = services();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        window = std::make_unique<MainWindow>(s);
        window->resize(1280, 800);
        window->show();
        spin(300);
        ready = window->contentView()->face() == ContentView::Face::mainLayout;
    }

    ~Stage() {
        if (scanner) {
            scanner->waitForScans();
        }
        window.reset();
    }

    bool makeFiles() {
        const auto tone = ToneFiles::make(dir.path(), false);
        if (!tone) {
            return false;
        }
        const QString& flac = tone->flac;
        const QStringList& words = ZipfLibrary::words();
        for (int i = 0; i < kScannedFiles; ++i) {
            const QString folder =
                QStringLiteral("%1/Artist %2/Album %3").arg(music).arg(i / 100).arg(i / 10);
            QDir().mkpath(folder);
            const QString path =
                QStringLiteral("%1/%2.flac").arg(folder).arg(i % 10 + 1, 2, 10, QLatin1Char('0'));
            if (!QFile::copy(flac, path)) {
                return false;
            }
            TagLib::FileRef file(QFile::encodeName(path).constData());
            if (file.isNull() || !file.tag()) {
                return false;
            }
            const QString title =
                words[(i * 7) % words.size()] + QLatin1Char(' ') + words[(i * 13) % words.size()];
            file.tag()->setTitle(TagLib::String(title.toUtf8().constData(), TagLib::String::UTF8));
            file.tag()->setArtist(TagLib::String(
                QStringLiteral("Artist %1").arg(i / 100).toUtf8().constData(), TagLib::String::UTF8));
            file.tag()->setAlbum(TagLib::String(QStringLiteral("Album %1").arg(i / 10).toUtf8().constData(),
                                                TagLib::String::UTF8));
            file.tag()->setTrack(static_cast<unsigned>(i % 10 + 1));
            file.save();
        }
        return true;
    }

    qint64 scannedTracks() {
        return db
            ->query("SELECT count(*) AS n FROM tracks WHERE file_path LIKE ?", {music + QStringLiteral("/%")})
            .value(0)
            .value(QStringLiteral("n"))
            .integer()
            .value_or(-1);
    }
};

// A key as the window system hands it over: press and release, through the event queue.
void typeKey(QWidget* target, QChar c) {
    const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
}

void BM_TypingWhileAScanWrites(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("the files or the window could not be made");
        return;
    }
    ContentView* view = stage.window->contentView();
    SearchTextField* field = view->mainLayout()->searchField();
    // The first twenty characters of a title the library holds, so the last search finds it.
    const QString text =
        stage.db
            ->query("SELECT title FROM tracks WHERE length(title) >= 20 AND lower(title) GLOB "
                    "'[a-z]*' AND lower(title) NOT GLOB '*[^a-z ]*' ORDER BY id LIMIT 1")
            .value(0)
            .value(QStringLiteral("title"))
            .text()
            .value_or(QString())
            .left(20);
    if (text.size() != 20) {
        state.SkipWithError("no title of twenty letters");
        return;
    }
    double longest = 0;
    int keysDuringScan = 0;
    int keys = 0;
    double scanMs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // The folder as if just added: walked whole, every file written anew.
        (void)stage.db->execute("DELETE FROM tracks WHERE file_path LIKE ?",
                                {stage.music + QStringLiteral("/%")});
        (void)stage.db->execute("UPDATE library_paths SET last_scanned = NULL");
        field->clear();
        view->searchManager().clear();
        spin(200);
        QElapsedTimer scanTimer;
        scanTimer.start();
        stage.scanner->startScan();
        // Typing starts once the scan is writing.
        if (!spinUntil([&] { return stage.scannedTracks() > 0; }, 30000)) {
            state.SkipWithError(("the scan wrote nothing in round " + std::to_string(round)).c_str());
            return;
        }
        MainLoopStallMeter stall;
        field->setFocus();
        for (QChar c : text) {
            typeKey(field, c);
            ++keys;
            keysDuringScan += stage.scanner->isScanningPublished() ? 1 : 0;
            spin(kKeyGapMs);
        }
        const bool published = spinUntil(
            [&] {
                return !view->searchManager().isSearching() &&
                       !view->searchManager().searchResults().isEmpty();
            },
            10000);
        // The stall counts up to the scan's end, which publishes the new rows to the window.
        spinUntil([&] { return !stage.scanner->isScanningPublished(); }, 60000);
        spin(300);
        longest = std::max(longest, stall.longestMs());
        stage.scanner->waitForScans();
        scanMs = std::max(scanMs, static_cast<double>(scanTimer.elapsed()));
        spin(100);
        if (!published || stage.scannedTracks() != kScannedFiles) {
            state.SkipWithError("the search published nothing or the scan missed files");
            return;
        }
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["keys_during_scan_percent"] = 100.0 * keysDuringScan / std::max(keys, 1);
    state.counters["scan_ms"] = scanMs;
}
BENCHMARK(BM_TypingWhileAScanWrites)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
