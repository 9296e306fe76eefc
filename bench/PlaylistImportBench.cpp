// Playlist import figures on the 100,000-track bench library: a 100,000-entry M3U8 naming every track
// once (shuffled) from the call to the message, and a 10 MB file of 5 million one-letter lines. While
// each runs, the main thread reads the database every 10 ms, as a sidebar click does: the longest
// stall of its event loop, and the longest of those reads, show whether the window ever waits for the
// import's work on the database.
#include "database/DatabaseManager.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "support/BenchLibrary.h"
#include "support/MainLoopStallMeter.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

constexpr int kLibrarySize = 100'000;

struct Library {
    QTemporaryDir dir;
    DatabaseManager db{dir.filePath(QStringLiteral("Velmora.sqlite"))};
    QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kLibrarySize);
    Library() {
        BenchLibrary::removeWhenDone(dir.path());
        BenchLibrary::importLikeScan(db, tracks);
    }
};

Library& library() {
    static Library* shared = new Library;
    return *shared;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Imports `text` under a fresh name per iteration and reports time to the message and the stalls.
void runImports(benchmark::State& state, const QByteArray& text, const char* suffix) {
    Library& lib = library();
    UndoRedoManager undo;
    PlaylistManager manager(lib.db, undo);
    QTemporaryDir dir;
    int run = 0;
    double longestStall = 0;
    double longestRead = 0; // of the main thread's reads alone: a stall without one is the machine's
    double slowestMs = 0;
    QString message;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("Import %1.%2").arg(run++).arg(QLatin1String(suffix)));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            state.SkipWithError("could not write the playlist file");
            return;
        }
        file.close();
        QEventLoop loop;
        QTimer clicks;
        QObject::connect(&clicks, &QTimer::timeout, [&] {
            const auto asked = std::chrono::steady_clock::now();
            (void)lib.db.query(QStringLiteral("SELECT COUNT(*) FROM playlists"));
            longestRead = std::max(longestRead, since(asked));
        });
        clicks.start(10);
        MainLoopStallMeter stall;
        const auto start = std::chrono::steady_clock::now();
        manager.importPlaylist(path, [&](const QString& m) {
            message = m;
            loop.quit();
        });
        loop.exec();
        const double ms = since(start);
        state.SetIterationTime(ms / 1000);
        slowestMs = std::max(slowestMs, ms);
        longestStall = std::max(longestStall, stall.longestMs());
        manager.playlistQueue().sync([] {});
    }
    state.counters["slowest_ms"] = slowestMs;
    state.counters["main_stall_ms"] = longestStall;
    state.counters["main_read_ms"] = longestRead;
    state.SetLabel(message.toStdString());
}

void BM_Import100000Entries(benchmark::State& state) {
    QList<AudioMetadata> tracks = library().tracks;
    std::shuffle(tracks.begin(), tracks.end(), std::mt19937(7));
    QByteArray text = "#EXTM3U\n";
    for (const AudioMetadata& track : tracks) {
        text += "#EXTINF:100,Someone - Something\n" + track.filePath.toUtf8() + '\n';
    }
    runImports(state, text, "m3u8");
}
BENCHMARK(BM_Import100000Entries)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FiveMillionJunkLines(benchmark::State& state) {
    QByteArray text;
    text.reserve(10'000'000);
    for (int i = 0; i < 5'000'000; ++i) {
        text += static_cast<char>('a' + i % 26);
        text += '\n';
    }
    runImports(state, text, "m3u");
}
BENCHMARK(BM_FiveMillionJunkLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
