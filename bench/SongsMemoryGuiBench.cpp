// What the songs page holds once scrolled through the whole library: the process's resident memory and
// the C library's heap in use (mallinfo2) after paging through 20,000 and 100,000 tracks, with the rise
// of the heap per row. The library file is made by one connection and read by a fresh one, as a start
// of the program reads it.
#include "app/AppServices.h"
#include "app/tables/TrackTableView.h"
#include "database/DatabaseManager.h"
#include "database/SqliteConnection.h"
#include "support/BenchLibrary.h"
#include "views/library/SongsPager.h"
#include "views/library/SongsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <memory>

namespace {

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// In use from the heap proper and in blocks of their own (a list of 100,000 rows is one such block).
double heapMiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double sqliteMiB() {
    return double(SqliteConnection::processMemoryInUse()) / (1024.0 * 1024.0);
}

void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    malloc_trim(0);
}

void BM_SongsMemoryAfterScrollingThrough(benchmark::State& state) {
    const int size = int(state.range(0));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Velmora.sqlite"));
    {
        DatabaseManager maker(file);
        BenchLibrary::importLikeScan(maker, BenchLibrary::generateTracks(size));
    }
    settle();
    for (auto _ : state) {
        DatabaseManager db(file);
        AppServices services;
        services.database = &db;
        const double residentBefore = residentMiB();
        const double heapBefore = heapMiB();
        {
            auto page = std::make_unique<SongsView>(services);
            page->resize(1000, 800);
            page->show();
            TrackTableView* table = page->table();
            QScrollBar* bar = table->verticalScrollBar();
            QElapsedTimer total;
            total.start();
            while ((!page->pager()->hasLoadedAll() || bar->value() < bar->maximum()) &&
                   total.elapsed() < 300'000) {
                QApplication::processEvents(QEventLoop::AllEvents);
                bar->setValue(bar->value() + bar->pageStep());
                table->viewport()->repaint();
            }
            if (table->model()->rowCount() != size) {
                state.SkipWithError("not every track was listed");
            }
            settle();
            // What a play from the table pays to make every row a whole Track again.
            QElapsedTimer unpack;
            unpack.start();
            const qsizetype shown = table->displayedTracks().size();
            state.counters["all_tracks_ms"] = double(unpack.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(shown);
            settle();
            state.counters["resident_MB"] = residentMiB();
            state.counters["heap_MB"] = heapMiB();
            state.counters["page_heap_MB"] = heapMiB() - heapBefore;
            state.counters["page_bytes_per_row"] = (heapMiB() - heapBefore) * 1024.0 * 1024.0 / double(size);
            state.counters["resident_before_MB"] = residentBefore;
            state.counters["sqlite_MB"] = sqliteMiB();
            state.counters["track_bytes"] = double(sizeof(Track));
            state.counters["row_bytes"] = double(sizeof(CompactTrack));
        }
        settle();
        state.counters["heap_after_close_MB"] = heapMiB();
    }
}

BENCHMARK(BM_SongsMemoryAfterScrollingThrough)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
