// The songs page over a 100,000-track library: the first page from the database, construction to the
// first paint of rows, paging to the end while scrolling (frame times), a sort of every loaded row, and
// the process's peak memory.
#include "app/AppServices.h"
#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "support/BenchLibrary.h"
#include "views/library/SongsPager.h"
#include "views/library/SongsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The paging benchmark also takes this as the exact row count the table must end with.
constexpr int kLibrarySize = 100'000;

struct Library {
    QTemporaryDir dir;
    // Declared after dir so that it is destroyed first: the database is gone before the temporary
    // folder that holds its file is removed.
    std::unique_ptr<DatabaseManager> db;

    Library() {
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        BenchLibrary::importLikeScan(*db, BenchLibrary::generateTracks(kLibrarySize));
    }
    // Fills in the database alone. The pointer is borrowed, so the Library must outlive every page
    // built from these services.
    AppServices services() {
        AppServices s;
        s.database = db.get();
        return s;
    }
};

Library* sharedLibrary = nullptr;

// The library is generated and imported on the first call. The benchmarks call this ahead of their
// timed loops, so that cost stays out of the figures, and later calls reuse the same database.
Library& library() {
    if (!sharedLibrary) {
        sharedLibrary = new Library;
        // Qt runs this while the application object is being destroyed, so the database does not
        // linger until static destruction.
        qAddPostRoutine([] {
            delete sharedLibrary;
            sharedLibrary = nullptr;
        });
    }
    return *sharedLibrary;
}

// Notes the first paint of the table's rows.
class PaintWatch : public QObject {
public:
    const TrackTableView* table = nullptr;
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        // Paints of a still empty table do not count. The filter sees the event before the
        // viewport does, so the flag goes up just ahead of the actual painting.
        if (event->type() == QEvent::Paint && table->model()->rowCount() > 0) {
            painted = true;
        }
        // Returning false passes the event on; true would swallow it and the rows would not be
        // drawn.
        return false;
    }
};

// Gives 0 when the file cannot be opened or has no such line. The kernel reports kB, so "VmHWM:
// 204800 kB" is cut to 204800 and becomes 200. The mark covers the whole process so far, the
// making of the library included.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

std::unique_ptr<SongsView> shownPage(Library& lib) {
    auto page = std::make_unique<SongsView>(lib.services());
    page->resize(1000, 800);
    page->show();
    while (page->pager()->isReloading()) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // One more turn handles events that the end of the reload may have left in the queue.
    QApplication::processEvents();
    return page;
}

void BM_SongsFirstPageFromDatabase(benchmark::State& state) {
    Library& lib = library();
    TrackDAO dao(*lib.db);
    for (auto _ : state) {
        const std::int64_t count = dao.getTrackCount();
        const QList<Track> page = dao.getAllTracks(SongsPager::pageSize, 0, TrackSortOrder::album);
        benchmark::DoNotOptimize(count);
        if (page.size() != SongsPager::pageSize) {
            state.SkipWithError("short first page");
        }
    }
}

void BM_SongsConstructionToFirstPaint(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto page = std::make_unique<SongsView>(lib.services());
        PaintWatch watch;
        // Must be set before the filter is installed, since eventFilter follows this pointer on
        // each paint event.
        watch.table = page->table();
        // Paint events of a scroll area go to its viewport, not to the table itself. Installing
        // the filter before show() means the first paint cannot be missed.
        page->table()->viewport()->installEventFilter(&watch);
        page->resize(1000, 800);
        page->show();
        while (!watch.painted) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Read once processEvents has returned, so the row paint itself is included, and before
        // the page is torn down, which is not. Manual time is given in seconds.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        page.reset();
        // Disposes of objects left to deleteLater, so they do not burden the next iteration.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Scrolls a screenful per frame from the top to the very end, the pages arriving meanwhile; a frame is
// one turn of the event loop plus the scroll and its synchronous repaint.
void BM_SongsPagingAndScrollingToTheEnd(benchmark::State& state) {
    Library& lib = library();
    std::vector<double> frames;
    std::vector<double> pageFrames; // the frames in which a page went into the table
    for (auto _ : state) {
        auto page = shownPage(lib);
        TrackTableView* table = page->table();
        QScrollBar* bar = table->verticalScrollBar();
        QElapsedTimer total;
        total.start();
        // Both conditions are needed: the bar can stand at the end of the rows loaded so far, and
        // the last page can arrive before the scroll has reached it.
        while (!page->pager()->hasLoadedAll() || bar->value() < bar->maximum()) {
            QElapsedTimer frame;
            frame.start();
            const int rowsBefore = table->model()->rowCount();
            QApplication::processEvents(QEventLoop::AllEvents);
            // The bar clamps the value to its maximum, so while the next page is awaited the
            // position stays put and such frames are still recorded.
            bar->setValue(bar->value() + bar->pageStep());
            table->viewport()->repaint();
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
            if (table->model()->rowCount() != rowsBefore) {
                pageFrames.push_back(frames.back());
            }
            // The break leaves only the scrolling loop; the time and the row check below still
            // run.
            if (total.elapsed() > 120'000) {
                state.SkipWithError("paging did not finish in two minutes");
                break;
            }
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        if (table->model()->rowCount() != kLibrarySize) {
            state.SkipWithError("not every track was listed");
        }
    }
    std::sort(frames.begin(), frames.end());
    // Needs frames sorted. The index is rounded down: with 1,000 frames, 0.5 gives 499.5 and so
    // element 499.
    const auto at = [&](double q) {
        return frames.empty() ? 0.0 : frames[std::size_t(q * (frames.size() - 1))];
    };
    state.counters["frames"] = double(frames.size());
    state.counters["p50_frame_ms"] = at(0.5);
    state.counters["p99_frame_ms"] = at(0.99);
    state.counters["max_frame_ms"] = frames.empty() ? 0.0 : frames.back();
    std::sort(pageFrames.begin(), pageFrames.end());
    state.counters["page_frames"] = double(pageFrames.size());
    // For an even count this takes the upper of the two middle values: with four page frames, the
    // third.
    state.counters["p50_page_frame_ms"] = pageFrames.empty() ? 0.0 : pageFrames[pageFrames.size() / 2];
    state.counters["peak_MB"] = peakMegabytes();
}

// A header click's sort of all 100,000 loaded rows, by title and back by artist.
void BM_SongsSortOfAllLoadedRows(benchmark::State& state) {
    Library& lib = library();
    auto page = shownPage(lib);
    TrackTableView* table = page->table();
    // Done outside the timed loop; the page on its own would have only its first rows loaded.
    table->setTracks(TrackDAO(*lib.db).getAllTracks());
    const int columns[] = {TrackTableColumns::section(TrackTableColumn::title),
                           TrackTableColumns::section(TrackTableColumn::artist)};
    int turn = 0;
    for (auto _ : state) {
        // Goes title, artist, title and so on, so each turn asks for a different order from the
        // one before.
        const int column = columns[turn++ % 2];
        QElapsedTimer timer;
        timer.start();
        // What a click on the header does: the indicator moves and the table sorts once.
        table->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = table->model()->rowCount();
}

// The model's part of that sort alone.
void BM_SongsModelSortOfAllLoadedRows(benchmark::State& state) {
    Library& lib = library();
    auto page = shownPage(lib);
    TrackTableView* table = page->table();
    table->setTracks(TrackDAO(*lib.db).getAllTracks());
    const int columns[] = {TrackTableColumns::section(TrackTableColumn::title),
                           TrackTableColumns::section(TrackTableColumn::artist)};
    int turn = 0;
    for (auto _ : state) {
        const int column = columns[turn++ % 2];
        QElapsedTimer timer;
        timer.start();
        // Goes straight to the model, past the header and its indicator, so the gap to the
        // benchmark above is the cost of the view's side.
        table->trackModel()->sort(column, Qt::AscendingOrder);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(BM_SongsFirstPageFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(30);
// UseManualTime belongs with the SetIterationTime call in the loop; without it the teardown of the
// page would be counted too.
BENCHMARK(BM_SongsConstructionToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// One pass is enough, as the percentiles come from the many frames within it.
BENCHMARK(BM_SongsPagingAndScrollingToTheEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SongsSortOfAllLoadedRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SongsModelSortOfAllLoadedRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
