// Library database figures: bulk import through TrackDAO, search latency and paging on 100k tracks.
#include "database/DatabaseManager.h"
#include "database/DatabaseSchema.h"
#include "database/TrackDAO.h"
#include "support/BenchLibrary.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Times the library database at one fixed size: storing 100,000 tracks in different ways, then
// searching, paging and reopening them. importAll is the common path: the insert benchmark runs it
// on a new database in each iteration, and library() runs it once to fill the database that the
// read benchmarks share. The generated metadata and that shared library are built at first use, so
// each benchmark asks for what it needs before its loop, which keeps the building out of the
// figures.
constexpr int kLibrarySize = 100'000;

const QList<AudioMetadata>& generated() {
    static const QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kLibrarySize);
    return tracks;
}

// Filled by position, from the benchmark's three arguments and in library(), so the order of the
// fields matters.
struct ImportMode {
    bool entityCache;
    // Tracks handed over in blocks of 500 on the database queue (as the scan does) rather than one
    // dispatch per track from another thread.
    bool queueBlocks;
    // The scan's way: full-text feeding triggers dropped during the import, the index rebuilt at the end.
    bool scanTriggers;
};

// Imports every generated track inside one transaction.
void importAll(DatabaseManager& db, ImportMode mode) {
    // Stays null without the entity cache and is passed to the TrackDAO as it is.
    std::shared_ptr<EntityCacheProvider> cache;
    if (mode.entityCache) {
        cache = BenchLibrary::makeEntityCache();
    }
    TrackDAO dao(db, cache);
    // The transaction is opened in this block and left open across the following ones, so all
    // inserts fall inside it until the last block commits.
    db.dbQueue().sync([&] {
        if (mode.scanTriggers) {
            (void)db.executeRaw(
                QStringLiteral("DROP TRIGGER IF EXISTS tracks_ai; DROP TRIGGER IF EXISTS tracks_au;"));
        }
        db.beginTransaction();
    });
    const QList<AudioMetadata>& tracks = generated();
    if (mode.queueBlocks) {
        // 100,000 tracks make 200 blocks, the last starting at 99,500. The inner bound cuts a
        // final block short when the count is not a multiple of 500.
        for (qsizetype from = 0; from < tracks.size(); from += 500) {
            db.dbQueue().sync([&] {
                for (qsizetype i = from; i < std::min<qsizetype>(from + 500, tracks.size()); ++i) {
                    (void)dao.insertTrack(tracks[i]);
                }
            });
        }
    } else {
        for (const AudioMetadata& m : tracks) {
            (void)dao.insertTrack(m);
        }
    }
    db.dbQueue().sync([&] {
        db.commitTransaction();
        // Rows inserted while the triggers were gone are not in the full-text index yet. The
        // rebuild takes them in, and the restored triggers feed it from then on.
        if (mode.scanTriggers) {
            (void)db.executeRaw(DatabaseSchema::rebuildFullText());
            (void)db.executeRaw(DatabaseSchema::insertTrigger());
            (void)db.executeRaw(DatabaseSchema::updateTrigger());
        }
    });
}

void BM_InsertTracksInOneTransaction(benchmark::State& state) {
    // Args({0, 1, 1}) means no cache, blocks on the queue and the scan's trigger handling. The
    // tracks are generated here so that the first import does not pay for them.
    const ImportMode mode{state.range(0) != 0, state.range(1) != 0, state.range(2) != 0};
    (void)generated();
    for (auto _ : state) {
        // Declared before the database so that it is destroyed after it: the file is closed before
        // its directory is removed.
        QTemporaryDir dir;
        DatabaseManager db(dir.filePath(QStringLiteral("Velmora.sqlite")));
        importAll(db, mode);
        state.PauseTiming();
        // The rows are counted outside the timing, so an import that lost tracks ends as an error
        // and not as a fast figure.
        if (TrackDAO(db).getTrackCount() != kLibrarySize) {
            state.SkipWithError("not every track was stored");
        }
        // Timing resumes before the scope ends, so closing the database and deleting its directory
        // count as part of the iteration.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLibrarySize);
    state.SetLabel(QStringLiteral("%1, %2, %3")
                       .arg(mode.entityCache ? "entity cache" : "no entity cache",
                            mode.queueBlocks ? "blocks of 500 on the queue" : "one dispatch per track",
                            mode.scanTriggers ? "triggers dropped + rebuild" : "full-text triggers on")
                       .toStdString());
}
// Neighbouring sets mostly differ in one switch, so their difference is its cost: the first two
// show the cache, the next two the blocks, the last two the cache again under the scan's way.
BENCHMARK(BM_InsertTracksInOneTransaction)
    ->ArgNames({"cache", "blocks", "scan"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// One 100k library shared by the read benchmarks.
DatabaseManager& library() {
    // Must be initialized before db, whose initializer uses it. Neither object is deleted, so the
    // directory is registered for removal by its path.
    static QTemporaryDir* dir = new QTemporaryDir;
    static DatabaseManager* db = [] {
        BenchLibrary::removeWhenDone(dir->path());
        auto* manager = new DatabaseManager(dir->filePath(QStringLiteral("Velmora.sqlite")));
        importAll(*manager, ImportMode{true, true, true});
        return manager;
    }();
    return *db;
}

// Sorts the caller's samples in place, so their order in time is lost.
void reportPercentiles(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        return;
    }
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // With 400 samples this is index 396. With 30 it is index 29, the last, so p99 equals the
    // maximum there.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}

void BM_SearchTracks(benchmark::State& state) {
    TrackDAO dao(library());
    static const QStringList prefixes = {"l",   "n",   "b",   "r",   "s",   "lo",  "ni",
                                         "bl",  "ri",  "su",  "lov", "nig", "blu", "riv",
                                         "sum", "gol", "ele", "art", "gen", "thu"};
    static const QStringList words = {"love",    "night",       "river",     "golden",
                                      "thunder", "electric",    "velvet",    "artist 17",
                                      "genre 3", "summer rain", "blue moon", "zzzz"};
    const QStringList& queries = state.range(0) == 0 ? prefixes : words;
    std::vector<double> ms;
    qsizetype i = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The queries are taken in turn: 400 iterations run each of the 20 prefixes 20 times, and
        // the 12 words 33 times with the first four once more.
        const QList<Track> result = dao.searchTracks(queries[i++ % queries.size()], 100);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        found += result.size();
        benchmark::DoNotOptimize(result);
    }
    reportPercentiles(state, ms);
    // The mean number of rows returned, at most 100 because of the limit; it shows how much work
    // lies behind the latency.
    state.counters["tracks_per_query"] = static_cast<double>(found) / static_cast<double>(ms.size());
    state.SetLabel(state.range(0) == 0 ? "1-3 letter prefixes, limit 100" : "whole words, limit 100");
}
BENCHMARK(BM_SearchTracks)->Arg(0)->Arg(1)->Iterations(400)->UseRealTime()->Unit(benchmark::kMillisecond);

// Opening the 100k library file afresh, and the integrity check that runs after the first window.
void BM_OpenWithQuickCheck(benchmark::State& state) {
    // The shared library stays open in this process while the loop opens the same file a second
    // time.
    const QString file = library().filePath();
    double checkMs = 0;
    double openMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DatabaseManager reopened(file);
        // Stopped before the wait, so open_ms covers the constructor alone; the check reports its
        // own duration.
        openMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        (void)reopened.waitForIntegrityCheck();
        checkMs += reopened.integrityCheckMilliseconds();
    }
    state.counters["open_ms"] = openMs / static_cast<double>(state.iterations());
    state.counters["quick_check_ms"] = checkMs / static_cast<double>(state.iterations());
    state.SetLabel("open, then PRAGMA quick_check at 100k tracks, warm file cache");
}
BENCHMARK(BM_OpenWithQuickCheck)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The argument is the offset, so the two runs compare the first page with one that starts 50,000
// rows deep.
void BM_GetAllTracksAlbumPage(benchmark::State& state) {
    TrackDAO dao(library());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<Track> page = dao.getAllTracks(500, state.range(0), TrackSortOrder::album);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Both offsets leave at least 500 rows in a library of 100,000, so a shorter page means
        // that the data or the query is wrong.
        if (page.size() != 500) {
            state.SkipWithError("short page");
        }
    }
    reportPercentiles(state, ms);
}
BENCHMARK(BM_GetAllTracksAlbumPage)
    ->Arg(0)
    ->Arg(50'000)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
