// The track table over 100,000 generated tracks: rows set to first paint, a sort by title (its first
// one, collation keys made) and by other columns, a scroll from top to bottom timing each frame,
// and the process's peak memory. Aims: first paint <= 150 ms, sort <= 100 ms, p99 frame <= 16 ms.
#include "app/AppServices.h"
#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "support/BenchLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kTracks = 100'000;

const QList<Track>& generatedTracks() {
    static const QList<Track> tracks = [] {
        QList<Track> out;
        out.reserve(kTracks);
        std::int64_t id = 1;
        for (const AudioMetadata& m : BenchLibrary::generateTracks(kTracks)) {
            Track t;
            t.id = id++;
            t.title = m.title.value_or(QString());
            t.artistName = m.artist;
            t.albumArtistName = m.albumArtist;
            t.albumTitle = m.album;
            t.year = m.year;
            t.trackNumber = m.trackNumber;
            t.duration = m.duration;
            t.filePath = m.filePath;
            t.sampleRate = m.sampleRate;
            // Every seventh a high-resolution file, every third rated, so badges and stars are drawn.
            t.bitDepth = id % 7 == 0 ? 24 : 16;
            if (id % 3 == 0) {
                t.rating = id % 5 + 1;
            }
            out.append(std::move(t));
        }
        return out;
    }();
    return tracks;
}

// The peak resident size of the process so far, in MiB.
double peakMemoryMiB() {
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

std::unique_ptr<TrackTableView> shownTable() {
    auto table = std::make_unique<TrackTableView>(AppServices{});
    table->resize(1200, 800);
    table->show();
    QApplication::processEvents();
    return table;
}

// Paints the rows now, as the next frame would.
void paintNow(TrackTableView& table) {
    table.viewport()->repaint();
}

// Notes a paint of the rows.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// Runs the event loop until the rows have been painted once more.
void waitForPaint(TrackTableView& table) {
    PaintWatch watch;
    table.viewport()->installEventFilter(&watch);
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    table.viewport()->removeEventFilter(&watch);
}

void BM_SetRowsToFirstPaint(benchmark::State& state) {
    const QList<Track>& tracks = generatedTracks();
    for (auto _ : state) {
        auto table = shownTable();
        QElapsedTimer timer;
        timer.start();
        table->setTracks(tracks);
        waitForPaint(*table);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["peak_MiB"] = peakMemoryMiB();
}

// A fresh table each time: the first sort by the column, keys included.
void firstSort(benchmark::State& state, TrackTableColumn column, Qt::SortOrder order) {
    const QList<Track>& tracks = generatedTracks();
    for (auto _ : state) {
        auto table = shownTable();
        table->setTracks(tracks);
        waitForPaint(*table);
        QElapsedTimer timer;
        timer.start();
        table->horizontalHeader()->setSortIndicator(TrackTableColumns::section(column), order);
        paintNow(*table);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_FirstSortByTitle(benchmark::State& state) {
    firstSort(state, TrackTableColumn::title, Qt::AscendingOrder);
}

void BM_FirstSortByArtist(benchmark::State& state) {
    firstSort(state, TrackTableColumn::artist, Qt::AscendingOrder);
}

void BM_FirstSortByYear(benchmark::State& state) {
    firstSort(state, TrackTableColumn::year, Qt::AscendingOrder);
}

// Title sorted once already: another column, then title the other way round (keys kept).
void BM_SortAfterTitle(benchmark::State& state) {
    const QList<Track>& tracks = generatedTracks();
    auto table = shownTable();
    table->setTracks(tracks);
    table->horizontalHeader()->setSortIndicator(TrackTableColumns::section(TrackTableColumn::title),
                                                Qt::AscendingOrder);
    paintNow(*table);
    const TrackTableColumn column =
        state.range(0) == 0 ? TrackTableColumn::duration : TrackTableColumn::title;
    Qt::SortOrder order = Qt::DescendingOrder;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        table->horizontalHeader()->setSortIndicator(TrackTableColumns::section(column), order);
        paintNow(*table);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
}

// Top to bottom, ten rows per frame: each frame is the scroll and the paint the event loop makes of it.
void BM_ScrollTopToBottom(benchmark::State& state) {
    const QList<Track>& tracks = generatedTracks();
    auto table = shownTable();
    table->setTracks(tracks);
    waitForPaint(*table);
    std::vector<double> frames;
    for (auto _ : state) {
        QScrollBar* bar = table->verticalScrollBar();
        bar->setValue(0);
        paintNow(*table);
        const int step = 10 * TrackTableView::kRowHeight;
        frames.clear();
        frames.reserve(static_cast<std::size_t>(bar->maximum() / step + 2));
        QElapsedTimer total;
        total.start();
        for (int value = step; value <= bar->maximum() + step - 1; value += step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(std::min(value, bar->maximum()));
            waitForPaint(*table);
            frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    }
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double share) {
        return frames.empty()
                   ? 0.0
                   : frames[std::min(frames.size() - 1, static_cast<std::size_t>(share * frames.size()))];
    };
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = frames.empty() ? 0.0 : frames.back();
    state.counters["peak_MiB"] = peakMemoryMiB();
}

BENCHMARK(BM_SetRowsToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstSortByTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstSortByArtist)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstSortByYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortAfterTitle)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScrollTopToBottom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
