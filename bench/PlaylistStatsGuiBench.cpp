// The statistics, playlist, favourites and radio pages over 100,000 tracks and 500,000 plays spread
// over three years: the seven statistics reads, the page's longest main-thread stall while they run,
// a 20,000-entry playlist and favourites page to their first complete paint, one search keystroke,
// the memory a loaded entry costs, and the radio page's count and preview on screen.
#include "app/AppServices.h"
#include "app/tables/TrackTableView.h"
#include "database/DatabaseManager.h"
#include "database/PlaylistDAO.h"
#include "playback/RadioStation.h"
#include "shared/Preferences.h"
#include "support/BenchLibrary.h"
#include "support/GuiBenchSupport.h"
#include "support/MainLoopStallMeter.h"
#include "views/library/PlaylistView.h"
#include "views/library/RadioStationView.h"
#include "views/library/StatsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <optional>

namespace {

constexpr int kTracks = 100'000;
constexpr int kPlays = 500'000;
constexpr int kEntries = 20'000;

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<Preferences> preferences;
    Playlist playlist;

    Library() {
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        BenchLibrary::importLikeScan(*db, BenchLibrary::generateTracks(kTracks));
        // Three years of plays, nine in ten completed, spread over the day.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        db->execute(
            QStringLiteral("INSERT INTO play_history (track_id, played_at, completed)\n"
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?)\n"
                           "SELECT 1 + (i * 7919) % ?, ? - (i % 1095) * 86400 - (i * 37) % 86400,\n"
                           "       i % 10 != 0 FROM n"),
            {kPlays - 1, kTracks, now});
        db->execute(QStringLiteral("UPDATE tracks SET is_favorite = 1 WHERE id <= ?"), {kEntries});
        db->execute(QStringLiteral("UPDATE tracks SET genre_name = 'Jazz' WHERE id % 3 = 0"));
        Playlist p;
        p.name = QStringLiteral("Bench");
        PlaylistDAO dao(*db);
        p.id = dao.createPlaylist(p);
        db->execute(
            QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position, date_added)\n"
                           "SELECT ?, id, id, 0 FROM tracks WHERE id > ? AND id <= ?"),
            {p.id, kEntries, 2 * kEntries});
        playlist = dao.getPlaylist(p.id).value_or(p);
        preferences = std::make_unique<Preferences>(dir.filePath("preferences.json"), 0.5);
    }

    AppServices services() {
        AppServices s;
        s.database = db.get();
        s.preferences = preferences.get();
        return s;
    }
};

Library& library() {
    return GuiBenchSupport::untilQuit<Library>();
}

// What the process holds now, in bytes (not the peak).
double residentBytes() {
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

bool waitFor(const std::function<bool()>& done, int ms = 30'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (timer.elapsed() > ms) {
            return false;
        }
    }
    return true;
}

void statsReads(benchmark::State& state, StatsPeriod::Case period) {
    Library& lib = library();
    for (auto _ : state) {
        benchmark::DoNotOptimize(StatsView::readStats(*lib.db, period, QDateTime::currentDateTime()));
    }
}

void BM_StatsSevenReadsThisYear(benchmark::State& state) {
    statsReads(state, StatsPeriod::Case::year);
}
void BM_StatsSevenReadsAllTime(benchmark::State& state) {
    statsReads(state, StatsPeriod::Case::allTime);
}
BENCHMARK(BM_StatsSevenReadsThisYear)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StatsSevenReadsAllTime)->Unit(benchmark::kMillisecond)->Iterations(5);

// The page from its showing to its numbers on screen; the counter is the longest stall meanwhile.
void BM_StatsPageLoadStall(benchmark::State& state) {
    Library& lib = library();
    double longest = 0;
    for (auto _ : state) {
        StatsView page(lib.services());
        page.resize(1100, 900);
        MainLoopStallMeter meter;
        QElapsedTimer timer;
        timer.start();
        page.show();
        if (!waitFor([&] { return !page.isLoading(); })) {
            state.SkipWithError("the statistics did not load");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        longest = std::max(longest, meter.longestMs());
    }
    state.counters["longestStallMs"] = longest;
}
BENCHMARK(BM_StatsPageLoadStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A playlist or favourites page to its first complete paint, its memory per entry above the empty
// page, and one keystroke of its search field. The first page's growth also holds what SQLite's page
// cache keeps of the rows it read, which stays for the next page: it is reported apart.
void playlistPage(benchmark::State& state, bool favorites) {
    Library& lib = library();
    double perEntry = 0;
    std::optional<double> firstPerEntry;
    double keystroke = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        QElapsedTimer timer;
        timer.start();
        auto page = favorites ? std::make_unique<PlaylistView>(lib.services())
                              : std::make_unique<PlaylistView>(lib.services(), lib.playlist);
        page->resize(1100, 800);
        GuiBenchSupport::PaintWatch painted;
        painted.ready = [&] { return !page->isLoading() && !page->tracks().isEmpty(); };
        page->table()->viewport()->installEventFilter(&painted);
        page->show();
        if (!waitFor([&] { return painted.painted; })) {
            state.SkipWithError("the page did not paint its list");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        const double grown = (residentBytes() - before) / double(page->tracks().size());
        if (firstPerEntry)
            perEntry = std::max(perEntry, grown);
        else
            firstPerEntry = grown;
        QElapsedTimer key;
        key.start();
        page->setSearchText(QStringLiteral("lo"));
        page->table()->viewport()->repaint();
        keystroke = std::max(keystroke, double(key.nsecsElapsed()) / 1e6);
        page.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["bytesPerEntry"] = perEntry;
    state.counters["firstPageBytesPerEntry"] = firstPerEntry.value_or(0);
    state.counters["keystrokeMs"] = keystroke;
}

void BM_PlaylistPageFirstPaint(benchmark::State& state) {
    playlistPage(state, false);
}
void BM_FavoritesPageFirstPaint(benchmark::State& state) {
    playlistPage(state, true);
}
BENCHMARK(BM_PlaylistPageFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FavoritesPageFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The radio page's count and preview on screen, with the longest stall meanwhile.
void BM_RadioPageOnScreen(benchmark::State& state) {
    Library& lib = library();
    RadioStation jazz;
    for (const RadioStation& s : RadioStation::builtInStations()) {
        if (s.id == QLatin1String("jazz")) {
            jazz = s;
        }
    }
    double longest = 0;
    for (auto _ : state) {
        RadioStationView page(lib.services(), jazz);
        page.resize(1100, 800);
        GuiBenchSupport::PaintWatch painted;
        painted.ready = [&] { return page.trackCount() > 0; };
        page.table()->viewport()->installEventFilter(&painted);
        MainLoopStallMeter meter;
        QElapsedTimer timer;
        timer.start();
        page.show();
        if (!waitFor([&] { return painted.painted; })) {
            state.SkipWithError("the radio page did not show its preview");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        longest = std::max(longest, meter.longestMs());
    }
    state.counters["longestStallMs"] = longest;
}
BENCHMARK(BM_RadioPageOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
