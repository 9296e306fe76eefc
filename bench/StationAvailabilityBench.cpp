// Which radio stations have music, on 100,000 tracks with 40 genres: the fifteen per-station count
// queries run on the main thread, against one genre read matched in memory off it. The figure that
// matters is the main thread's time (and its longest stall while the answer is on its way).
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "playback/RadioStation.h"
#include "playback/StationAvailability.h"
#include "support/BenchLibrary.h"
#include "support/MainLoopStallMeter.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

constexpr int kLibrarySize = 100'000;

// Forty names of the kind tags carry: broad and specific forms, mixed case, a few no station knows.
const char* const kGenres[40] = {"Rock",
                                 "Hard Rock",
                                 "rock & roll",
                                 "Indie Rock",
                                 "Alternative",
                                 "Pop",
                                 "Synthpop",
                                 "K-Pop",
                                 "Electronic",
                                 "Deep House",
                                 "Techno",
                                 "Ambient",
                                 "Hip-Hop",
                                 "Rap",
                                 "Trap",
                                 "Country",
                                 "Americana",
                                 "Folk",
                                 "Singer-Songwriter",
                                 "R&B",
                                 "Soul",
                                 "Funk",
                                 "Heavy Metal",
                                 "Death Metal",
                                 "Punk Rock",
                                 "Emo",
                                 "Blues",
                                 "Blues Rock",
                                 "Jazz",
                                 "Jazz Fusion",
                                 "Bebop",
                                 "Classical",
                                 "Baroque",
                                 "Opera",
                                 "Reggae",
                                 "Dub",
                                 "Salsa",
                                 "Soundtrack",
                                 "Spoken Word",
                                 "Audiobook"};

// Made once and kept to the end of the process: its queue cannot be stopped once the application
// object has gone.
DatabaseManager& library() {
    static QTemporaryDir* dir = new QTemporaryDir;
    static DatabaseManager* db = nullptr;
    if (!db) {
        BenchLibrary::removeWhenDone(dir->path());
        db = new DatabaseManager(dir->filePath(QStringLiteral("Velmora.sqlite")));
        QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kLibrarySize);
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            tracks[i].genre = QString::fromLatin1(kGenres[i % 40]);
        }
        BenchLibrary::importLikeScan(*db, tracks);
    }
    return *db;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The landed way: fifteen LIKE scans, each waited for on the main thread.
void BM_FifteenCountQueriesOnTheMainThread(benchmark::State& state) {
    DatabaseManager& db = library();
    TrackDAO dao(db);
    int kept = 0;
    double blockedMs = 0;
    for (auto _ : state) {
        kept = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const RadioStation& station : RadioStation::builtInStations()) {
            kept += dao.countTracksByGenres(station.keywords, RadioStation::excludedKeywords(station)) > 0;
        }
        blockedMs += msSince(start);
    }
    state.counters["stations"] = kept;
    // The main thread waits for each query: all of it is main-thread time, the window frozen.
    state.counters["main_thread_ms"] = blockedMs / double(state.iterations());
}
BENCHMARK(BM_FifteenCountQueriesOnTheMainThread)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// One refresh: the call, the wait in the event loop, the published answer. Wall time is reported
// as the benchmark time; main_thread_ms is the main thread's own processor time over the same span
// (the call and the delivery), main_stall_ms its longest time without turning its event loop.
void BM_StationAvailabilityRefresh(benchmark::State& state) {
    DatabaseManager& db = library();
    StationAvailability availability(db);
    double mainMs = 0;
    double longestStall = 0;
    double longestCall = 0;
    double callMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        const auto connection =
            QObject::connect(&availability, &StationAvailability::stationsChanged, &loop, &QEventLoop::quit);
        MainLoopStallMeter stall;
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        availability.refresh();
        const double call = msSince(start);
        callMs += call;
        longestCall = std::max(longestCall, call);
        loop.exec();
        mainMs += threadCpuMs() - cpuStart;
        longestStall = std::max(longestStall, stall.longestMs());
        QObject::disconnect(connection);
    }
    state.counters["stations"] = availability.stations().size();
    state.counters["main_thread_ms"] = mainMs / double(state.iterations());
    state.counters["main_stall_ms"] = longestStall;
    state.counters["refresh_call_ms"] = callMs / double(state.iterations());
    state.counters["refresh_call_max_ms"] = longestCall;
}
BENCHMARK(BM_StationAvailabilityRefresh)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
