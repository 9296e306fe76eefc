// Library search figures on two libraries of 100,000 tracks, side by side: a realistic one (Zipf over
// a real word list) and the 32-word one, where every short prefix matches a large share of the tracks.
// Each track search runs next to the plain LIKE query as a baseline, and every query's rows are checked
// against the reference statement first. Then the whole three-kind search of SearchManager, and the
// import of a 10,000-entry playlist with the longest stall of the main loop while it runs.
#include "database/DatabaseManager.h"
#include "database/DatabaseSchema.h"
#include "database/TrackDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/SearchManager.h"
#include "playlists/UndoRedoManager.h"
#include "support/BenchLibrary.h"
#include "support/MainLoopStallMeter.h"
#include "support/ZipfLibrary.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr int kLibrarySize = 100'000;
enum Library { realistic, thirtyTwoWords };

QList<AudioMetadata> contents(Library kind) {
    return kind == realistic ? ZipfLibrary::generateTracks(kLibrarySize)
                             : BenchLibrary::generateTracks(kLibrarySize);
}

DatabaseManager& library(Library kind) {
    // Removed at exit: each run's two libraries take about 220 MB.
    static QTemporaryDir dir;
    static DatabaseManager* dbs[2] = {};
    if (!dbs[kind]) {
        dbs[kind] = new DatabaseManager(dir.filePath(QStringLiteral("Velmora-%1.sqlite").arg(int(kind))));
        BenchLibrary::importLikeScan(*dbs[kind], contents(kind));
    }
    return *dbs[kind];
}

QStringList queriesFor(Library kind) {
    if (kind == realistic) {
        return ZipfLibrary::queries(500);
    }
    // Every 1-4 letter prefix and every whole word of the 32 words.
    QStringList result;
    for (const QString& w : BenchLibrary::words()) {
        for (int cut = 1; cut <= 4; ++cut) {
            result << w.left(cut);
        }
        result << w;
    }
    return result;
}

DatabaseRows likeRows(DatabaseManager& db, const QString& query, std::int64_t limit) {
    const QString like = QStringLiteral("%") + query + QStringLiteral("%");
    return db.query(
        QStringLiteral("SELECT * FROM tracks\nWHERE title LIKE ? OR artist_name LIKE ? OR album_title "
                       "LIKE ?\nORDER BY title_sort\nLIMIT ?"),
        {like, like, like, limit});
}

// The reference statements, run as they stand.
QList<Track> reference(DatabaseManager& db, const QString& query, std::int64_t limit) {
    const QString pattern = TrackDAO::fullTextPattern(query);
    if (pattern.isEmpty()) {
        return {};
    }
    DatabaseRows rows =
        db.query(QStringLiteral("SELECT t.* FROM tracks t\nINNER JOIN tracks_fts fts ON t.id = "
                                "fts.rowid\nWHERE tracks_fts MATCH ?\nORDER BY t.title_sort\nLIMIT ?"),
                 {pattern, limit});
    return rows.isEmpty() ? TrackDAO::tracksFromRows(likeRows(db, query, limit))
                          : TrackDAO::tracksFromRows(rows);
}

// Same rows as the reference: the same sort titles in order, and the same tracks wherever the sort
// title is not tied at the cut.
bool sameRows(const QList<Track>& got, const QList<Track>& want) {
    if (got.size() != want.size()) {
        return false;
    }
    QSet<std::int64_t> gotIds, wantIds;
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (got[i].titleSort != want[i].titleSort) {
            return false;
        }
        if (got[i].titleSort != want.last().titleSort) {
            gotIds.insert(got[i].id);
            wantIds.insert(want[i].id);
        }
    }
    return gotIds == wantIds;
}

void report(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SearchTracks(benchmark::State& state) {
    const auto kind = static_cast<Library>(state.range(0));
    const bool baseline = state.range(1) != 0;
    DatabaseManager& db = library(kind);
    TrackDAO dao(db);
    const QStringList queries = queriesFor(kind);
    if (!baseline) {
        for (const QString& q : queries) {
            if (!sameRows(dao.searchTracks(q, 100), reference(db, q, 100))) {
                state.SkipWithError(("rows differ from the reference for " + q).toStdString().c_str());
                return;
            }
        }
    }
    std::vector<double> ms;
    qsizetype i = 0;
    double found = 0;
    for (auto _ : state) {
        const QString& q = queries[i++ % queries.size()];
        const auto start = std::chrono::steady_clock::now();
        const qsizetype n = baseline ? likeRows(db, q, 100).size() : dao.searchTracks(q, 100).size();
        ms.push_back(since(start));
        found += static_cast<double>(n);
    }
    report(state, ms);
    state.counters["tracks_per_query"] = found / static_cast<double>(ms.size());
    if (kind == realistic) {
        state.counters["words"] = static_cast<double>(ZipfLibrary::words().size());
    }
    state.SetLabel(std::string(kind == realistic ? "realistic Zipf library" : "32-word library") +
                   (baseline ? ", plain LIKE baseline" : ", searchTracks"));
}
BENCHMARK(BM_SearchTracks)
    ->ArgNames({"library", "like"})
    ->Args({realistic, 0})
    ->Args({realistic, 1})
    ->Args({thirtyTwoWords, 0})
    ->Args({thirtyTwoWords, 1})
    ->Iterations(500)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A write before each query (a play count): the search's kept title order is out of date, so the first
// search after it orders its matches without it and the second reads the order again. Both are timed.
void BM_SearchTracksAfterAWrite(benchmark::State& state) {
    DatabaseManager& db = library(realistic);
    TrackDAO dao(db);
    const QStringList queries = queriesFor(realistic);
    std::vector<double> first;
    std::vector<double> second;
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& q = queries[i % queries.size()];
        (void)db.execute(QStringLiteral("UPDATE tracks SET play_count = play_count + 1 WHERE id = ?"),
                         {static_cast<qint64>(i % 1000 + 1)});
        ++i;
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(dao.searchTracks(q, 100));
        first.push_back(since(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(dao.searchTracks(q, 100));
        second.push_back(since(start));
    }
    std::sort(second.begin(), second.end());
    report(state, first);
    if (!second.empty()) {
        state.counters["second_p50_ms"] = second[second.size() / 2];
        state.counters["second_max_ms"] = second.back();
    }
    state.SetLabel("realistic Zipf library, first search after a write (second_*: the one after it)");
}
BENCHMARK(BM_SearchTracksAfterAWrite)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// From the debounce timer firing (isSearching turns true) to the results being published.
void BM_SearchManagerTimerToPublished(benchmark::State& state) {
    SearchManager search(library(realistic));
    const QStringList queries = queriesFor(realistic);
    std::vector<double> ms;
    qsizetype i = 0;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point fired;
        QEventLoop loop;
        auto started = QObject::connect(&search, &SearchManager::isSearchingChanged, [&](bool on) {
            if (on) {
                fired = std::chrono::steady_clock::now();
            }
        });
        auto done = QObject::connect(&search, &SearchManager::searchResultsChanged, &loop, &QEventLoop::quit);
        search.setSearchText(queries[i++ % queries.size()] + QStringLiteral(" "));
        search.performSearch();
        loop.exec();
        ms.push_back(since(fired));
        QObject::disconnect(started);
        QObject::disconnect(done);
    }
    report(state, ms);
}
BENCHMARK(BM_SearchManagerTimerToPublished)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 10,000-entry M3U of library files (one in ten missing) into the realistic library.
void BM_ImportPlaylist(benchmark::State& state) {
    DatabaseManager& db = library(realistic);
    UndoRedoManager undo;
    PlaylistManager manager(db, undo);
    QTemporaryDir dir;
    std::mt19937 rng(3);
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < 10'000; ++i) {
        const int n = std::uniform_int_distribution<int>(0, kLibrarySize - 1)(rng);
        text += "#EXTINF:100,Someone - Something\n";
        text += i % 10 == 9 ? QByteArray("/elsewhere/missing.flac\n")
                            : QStringLiteral("/music/%1/%2.flac\n").arg(n / 10).arg(n).toUtf8();
    }
    int run = 0;
    std::vector<double> ms;
    double longestStall = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("Import %1.m3u").arg(run++));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        QEventLoop loop;
        QString message;
        MainLoopStallMeter stall;
        const auto start = std::chrono::steady_clock::now();
        manager.importPlaylist(path, [&](const QString& m) {
            message = m;
            loop.quit();
        });
        loop.exec();
        ms.push_back(since(start));
        longestStall = std::max(longestStall, stall.longestMs());
        if (!message.startsWith(QStringLiteral("Imported"))) {
            state.SkipWithError(message.toStdString().c_str());
        }
        manager.playlistQueue().sync([] {});
    }
    report(state, ms);
    state.counters["main_stall_ms"] = longestStall;
}
BENCHMARK(BM_ImportPlaylist)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
