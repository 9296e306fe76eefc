// The albums page over 10,000 albums and the artists page over 5,000 artists: from construction to
// the first paint of the grid, then a scroll to the end at one step per 16 ms frame, with the main
// thread's work per frame, the artwork requests against the tiles that were on screen, and the
// process's peak memory.
#include "app/AppServices.h"
#include "database/DatabaseManager.h"
#include "metadata/ArtworkManager.h"
#include "shared/DispatchQueue.h"
#include "support/BenchLibrary.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/browse/AlbumsView.h"
#include "views/browse/ArtistGridItem.h"
#include "views/browse/ArtistsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>

namespace {

constexpr int kAlbums = 10'000;
constexpr int kArtists = 5'000;
constexpr int kFrameMs = 16;

// Answers every request with one cover from memory, on the main queue, as a warm cache does.
class CountingArtworkManager : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;
    // Counts repeated requests too, while asked keeps the distinct names. BM_ScrollToEnd clears
    // both after the first paint and checks them against the grid at the end.
    std::int64_t requests = 0;
    std::set<QString> asked;
    // Painted once. QImage shares its pixels between copies, so handing it to each request costs
    // no pixel copying.
    QImage cover = [] {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(QColor(40, 110, 190));
        return image;
    }();

    void loadAlbumArtwork(const QString& title, const std::optional<QString>&,
                          Completion completion) override {
        answer(title, std::move(completion));
    }
    void loadArtistArtwork(const QString& name, Completion completion) override {
        answer(name, std::move(completion));
    }

private:
    // The request is counted when it is made, not when it is answered. The completion is posted
    // instead of being called inline, and the lambda holds its own copies of image and completion,
    // so it does not depend on this object.
    void answer(const QString& name, Completion completion) {
        ++requests;
        asked.insert(name);
        DispatchQueue::main().async([image = cover, completion] { completion(image); });
    }
};

// Joins one to three random words after a random start. Names can repeat, so the callers append an
// index to make them unique.
QString name(std::mt19937& random, const QStringList& words) {
    static const QStringList starts = {"The ", "A ", "", "", "", "", "10 ", "\xc3\x89"};
    QString text = starts.at(random() % starts.size());
    const int count = 1 + int(random() % 3);
    for (int i = 0; i < count; ++i) {
        QString word = words.at(random() % words.size());
        word[0] = word[0].toUpper();
        text += (i ? " " : "") + word;
    }
    return text;
}

struct Library {
    QTemporaryDir dir;
    // Members are destroyed in reverse order: the artwork manager goes before the database it
    // refers to, and the database before the directory that holds its file.
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<CountingArtworkManager> artwork;

    Library() {
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        // The fixed seed gives the same library on every run. The values inside each braced list
        // are drawn left to right, so reordering them or adding a draw changes all the data that
        // follows.
        std::mt19937 random(7);
        const QStringList words = BenchLibrary::words();
        // All 15,000 inserts run in one block on the database queue and inside one transaction, so
        // they share a single commit instead of paying for one each.
        db->dbQueue().sync([&] {
            db->beginTransaction();
            for (int i = 0; i < kArtists; ++i) {
                // The index at the end keeps names distinct. The scroll benchmark identifies tiles
                // by name, so duplicates would blur its check of which tiles were on screen.
                const QString artist = name(random, words) + QStringLiteral(" %1").arg(i);
                db->executeOnQueue(
                    "INSERT INTO artists (name, name_sort, album_count, track_count) VALUES (?, ?, ?, ?)",
                    {artist, artist.toLower(), qint64(random() % 6), qint64(random() % 60)});
            }
            for (int i = 0; i < kAlbums; ++i) {
                const QString title = name(random, words) + QStringLiteral(" %1").arg(i);
                // Draws an id from 1 to 5000, which relies on the artists having been inserted
                // first into an empty table. The subselect then copies the artist's name from that
                // row.
                const qint64 artistId = 1 + qint64(random() % kArtists);
                db->executeOnQueue(
                    "INSERT INTO albums (title, title_sort, artist_id, artist_name, year, track_count, "
                    "total_duration, date_added) VALUES (?, ?, ?, (SELECT name FROM artists WHERE id = ?), "
                    "?, ?, ?, ?)",
                    {title, title.toLower(), artistId, artistId, qint64(1960 + random() % 60),
                     qint64(1 + random() % 20), 2400.0, double(1'600'000'000 + i)});
            }
            db->commitTransaction();
        });
        artwork = std::make_unique<CountingArtworkManager>(*db);
    }

    // Passes plain pointers, so pages built with these services must be gone before the Library is
    // deleted. Only the database and the artwork manager are set.
    AppServices services() {
        AppServices s;
        s.database = db.get();
        s.artwork = artwork.get();
        return s;
    }
};

Library* sharedLibrary = nullptr;

// Builds the library on first use and shares it between the benchmarks. The post routine deletes
// it when the application object is torn down, earlier than the destruction of static objects, and
// clearing the pointer leaves nothing dangling.
Library& library() {
    if (!sharedLibrary) {
        sharedLibrary = new Library;
        qAddPostRoutine([] {
            delete sharedLibrary;
            sharedLibrary = nullptr;
        });
    }
    return *sharedLibrary;
}

// The filter sees the paint event before the viewport does. Returning false passes the event on,
// so the grid still draws, and by the time processEvents() returns that paint has been carried
// out.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

// Linux reports ru_maxrss in kilobytes. It is a high-water mark for the whole process, so a later
// benchmark also shows any higher peak reached by an earlier one.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Measures from before the page's construction to the end of the event pass that painted its grid.
// The shared library must already exist, or building it would be timed as well.
template <class Page> std::unique_ptr<Page> firstPaint(benchmark::State& state, double& ms) {
    QElapsedTimer timer;
    timer.start();
    auto page = std::make_unique<Page>(library().services());
    PaintWatch watch;
    page->grid()->viewport()->installEventFilter(&watch);
    page->resize(1280, 900);
    page->show();
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ms = double(timer.nsecsElapsed()) / 1e6;
    page->grid()->viewport()->removeEventFilter(&watch);
    // An empty grid also receives a paint event, so the item count is checked to reject a figure
    // for a page with nothing on it.
    if (page->grid()->itemCount() == 0) {
        state.SkipWithError("the page shows no tiles");
    }
    return page;
}

template <class Page> void BM_FirstPaint(benchmark::State& state) {
    // Creates the shared library before any timing starts.
    library();
    for (auto _ : state) {
        double ms = 0;
        auto page = firstPaint<Page>(state, ms);
        state.SetIterationTime(ms / 1000.0);
        // The page is destroyed and its deferred deletions are carried out here, after the time
        // was taken, so the leftovers of one round do not slow down the next.
        page.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// These overloads let the scrolling template work for both pages. The index comes from the grid
// and must refer to the list the page currently displays.
QString tileName(const AlbumsView& page, int index) {
    return page.displayedAlbums().at(index).title;
}
QString tileName(const ArtistsView& page, int index) {
    return page.displayedArtists().at(index).name;
}

// Names of the tiles on screen now.
template <class Page> void noteVisible(Page& page, std::set<QString>& seen) {
    // The set merges a tile that stays on screen over several frames into one entry.
    for (int index : page.grid()->visibleIndices()) {
        seen.insert(tileName(page, index));
    }
}

template <class Page> void BM_ScrollToEnd(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        double firstPaintMs = 0;
        auto page = firstPaint<Page>(state, firstPaintMs);
        // The manager's counters are cleared and the grid's own count is noted below without any
        // events being processed in between, so both tallies start from the same moment.
        lib.artwork->requests = 0;
        lib.artwork->asked.clear();
        TileGridView* grid = page->grid();
        QScrollBar* bar = grid->verticalScrollBar();
        // Half a viewport per frame means that successive screens overlap: a 900-pixel viewport
        // moves by 450 pixels.
        const int step = grid->viewport()->height() / 2;
        std::vector<double> frames;
        std::set<QString> seen;
        noteVisible(*page, seen);
        const std::int64_t before = grid->artworkRequestCount();
        QElapsedTimer clock;
        clock.start();
        // The maximum is read again for each step because the scroll range may change while events
        // run. With a maximum of 1000 and a step of 400 the positions are 0, 400, 800 and 1000,
        // and the loop ends after the frame drawn at the maximum.
        for (int value = 0;; value = std::min(bar->maximum(), value + step)) {
            const qint64 slot = clock.nsecsElapsed();
            // The scroll moves what is drawn; the events paint the uncovered part.
            bar->setValue(value);
            QApplication::processEvents();
            frames.push_back(double(clock.nsecsElapsed() - slot) / 1e6);
            noteVisible(*page, seen);
            // Sleeps for whatever remains of the frame's slot: after 6 ms of work, 10 ms are left.
            // A frame that overran gets no sleep, and the sleep is not part of the recorded frame
            // time.
            const qint64 left = kFrameMs * 1'000'000LL - (clock.nsecsElapsed() - slot);
            if (left > 0) {
                QThread::usleep(static_cast<unsigned long>(left / 1000));
            }
            if (value == bar->maximum()) {
                break;
            }
        }
        // The last screen settles and asks for its covers.
        for (int i = 0; i < 20; ++i) {
            // The scroll position no longer changes here, so the visible tiles were already noted.
            // These twenty frames still count in the percentiles.
            const qint64 slot = clock.nsecsElapsed();
            QApplication::processEvents();
            frames.push_back(double(clock.nsecsElapsed() - slot) / 1e6);
            QThread::usleep(kFrameMs * 1000);
        }
        // This time includes the pacing sleeps, so the frame counters are what tells how much work
        // was done.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (qEnvironmentVariableIsSet("BROWSE_BENCH_FRAMES")) {
            for (std::size_t i = 0; i < frames.size(); ++i) {
                if (frames[i] > kFrameMs) {
                    std::fprintf(stderr, "slow frame %zu of %zu: %.1f ms\n", i, frames.size(), frames[i]);
                }
            }
        }
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        // Picks the sorted value at the truncated index: for 250 frames, 0.99 gives 247.5 and so
        // index 247. The min() keeps the index inside the vector, which is never empty because the
        // loop above records at least one frame.
        const auto at = [&](double q) {
            return sorted[std::min(sorted.size() - 1, std::size_t(q * sorted.size()))];
        };
        state.counters["first_paint_ms"] = firstPaintMs;
        state.counters["frames"] = double(frames.size());
        state.counters["frame_p50_ms"] = at(0.50);
        state.counters["frame_p99_ms"] = at(0.99);
        state.counters["frame_max_ms"] = sorted.back();
        state.counters["artwork_requests"] = double(grid->artworkRequestCount() - before);
        state.counters["tiles_seen"] = double(seen.size());
        state.counters["peak_MB"] = peakMegabytes();
        if (lib.artwork->requests != grid->artworkRequestCount() - before) {
            state.SkipWithError("the grid and the artwork manager disagree on the requests");
        }
        // std::includes needs both ranges in the same order, which the two sets provide. The test
        // goes one way only: a tile may scroll past without asking for a cover, but a cover may
        // not be requested for a tile that was not noted as visible.
        if (!std::includes(seen.begin(), seen.end(), lib.artwork->asked.begin(), lib.artwork->asked.end())) {
            state.SkipWithError("artwork was asked for a tile that was never on screen");
        }
        page.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

BENCHMARK_TEMPLATE(BM_FirstPaint, AlbumsView)
    ->Name("AlbumsView_FirstPaint")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_TEMPLATE(BM_FirstPaint, ArtistsView)
    ->Name("ArtistsView_FirstPaint")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// One iteration is a complete scroll through the grid, and its length depends on the number of
// rows.
BENCHMARK_TEMPLATE(BM_ScrollToEnd, AlbumsView)
    ->Name("AlbumsView_ScrollToEnd")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_ScrollToEnd, ArtistsView)
    ->Name("ArtistsView_ScrollToEnd")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
