// Library scan figures on 20,000 generated files (half FLAC, half MP3, Unicode tags, 10 tracks per
// album): a full scan, a rescan with nothing changed, and a rescan after 1 % of the files were replaced.
#include "database/DatabaseManager.h"
#include "library/MediaScannerManager.h"
#include "support/BenchLibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFiles = 20'000;
// Files per second of the last runs, for the ratio printed at the end.
double bareReadRate = 0;
double fullScanRate = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
constexpr int kTracksPerAlbum = 10;

bool runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

TagLib::String utf8(const QString& text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// Built once per run: the music folder and the list of its files.
struct GeneratedLibrary {
    QTemporaryDir dir;
    QString root;
    QStringList files;

    GeneratedLibrary() {
        // bench/mpd-compare.sh names a folder that outlives the run, so MPD can read the same files.
        const QString kept = qEnvironmentVariable("VELMORA_BENCH_LIBRARY");
        root = kept.isEmpty() ? dir.filePath(QStringLiteral("Music")) : kept;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        const QString flac = dir.filePath(QStringLiteral("tone.flac"));
        const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
        if (!runTool(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                      wav, QStringLiteral("synth"), QStringLiteral("0.2"), QStringLiteral("sine"),
                      QStringLiteral("440")}) ||
            !runTool(QStringLiteral("flac"),
                     {QStringLiteral("-s"), QStringLiteral("-f"), wav, QStringLiteral("-o"), flac}) ||
            !runTool(QStringLiteral("lame"), {QStringLiteral("--silent"), wav, mp3})) {
            std::fprintf(stderr, "sox, flac and lame are needed to generate the library\n");
            return;
        }
        for (int i = 0; i < kFiles; ++i) {
            const int album = i / kTracksPerAlbum;
            const bool isFlac = (album % 2) == 0;
            const QString folder =
                QStringLiteral("%1/Artíst %2 ☆/Albüm %3 — 曲集").arg(root).arg(album / 5).arg(album);
            QDir().mkpath(folder);
            const QString path = QStringLiteral("%1/%2 Tïtle.%3")
                                     .arg(folder)
                                     .arg(i % kTracksPerAlbum + 1, 2, 10, QLatin1Char('0'))
                                     .arg(isFlac ? QStringLiteral("flac") : QStringLiteral("mp3"));
            QFile::copy(isFlac ? flac : mp3, path);
            TagLib::FileRef file(QFile::encodeName(path).constData());
            if (!file.isNull() && file.tag()) {
                file.tag()->setTitle(utf8(QStringLiteral("Tïtle %1 – ñandú №%2").arg(i).arg(i % 7)));
                file.tag()->setArtist(utf8(QStringLiteral("Artíst %1 ☆ Ørkester").arg(album / 5)));
                file.tag()->setAlbum(utf8(QStringLiteral("Albüm %1 — 曲集").arg(album)));
                file.tag()->setGenre(utf8(QStringLiteral("Génre %1").arg(album % 40)));
                file.tag()->setTrack(static_cast<unsigned>(i % kTracksPerAlbum + 1));
                file.save();
            }
            files.append(path);
        }
    }
};

GeneratedLibrary& generated() {
    static GeneratedLibrary library;
    return library;
}

struct ScanSetup {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<MediaScannerManager> scanner;

    ScanSetup() {
        db = std::make_unique<DatabaseManager>(dir.filePath(QStringLiteral("Velmora.sqlite")));
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(*db, options);
        scanner->addLibraryPath(generated().root, false);
    }
    void scan() {
        scanner->startScan();
        scanner->waitForScans();
    }
};

void BM_FullScan(benchmark::State& state) {
    if (generated().files.size() != kFiles) {
        state.SkipWithError("the library could not be generated");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<ScanSetup>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        setup->scan();
        fullScanRate = kFiles / secondsSince(start);
        state.PauseTiming();
        setup.reset();
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(
        static_cast<double>(kFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The anchor of the full scan: the same files' tags and audio properties read with TagLib alone on
// eight threads, nothing stored. The scan's files_per_s over this one's is the ratio to watch.
void BM_BareTagLibReadEightThreads(benchmark::State& state) {
    const QStringList& files = generated().files;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::atomic<qsizetype> next{0};
        std::atomic<long> seconds{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 8; ++t) {
            pool.emplace_back([&] {
                for (qsizetype i = next++; i < files.size(); i = next++) {
                    TagLib::FileRef file(QFile::encodeName(files[i]).constData());
                    if (!file.isNull() && file.audioProperties()) {
                        seconds += file.audioProperties()->lengthInSeconds();
                    }
                }
            });
        }
        for (std::thread& thread : pool) {
            thread.join();
        }
        benchmark::DoNotOptimize(seconds.load());
        bareReadRate = static_cast<double>(files.size()) / secondsSince(start);
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_RescanUnchanged(benchmark::State& state) {
    ScanSetup setup;
    setup.scan();
    for (auto _ : state) {
        setup.scan();
    }
}

void BM_RescanAfterReplacingOnePercent(benchmark::State& state) {
    ScanSetup setup;
    setup.scan();
    const QStringList& files = generated().files;
    for (auto _ : state) {
        state.PauseTiming();
        // Replaced the way tag editors save: a new file renamed over the old one, so its folder changes.
        for (int i = 0; i < kFiles / 100; ++i) {
            const QString& path = files[i * 100 + 3];
            const QString temp = path + QStringLiteral(".part");
            QFile::copy(path, temp);
            QFile::remove(path);
            QFile::rename(temp, path);
        }
        state.ResumeTiming();
        setup.scan();
    }
}

} // namespace

BENCHMARK(BM_BareTagLibReadEightThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RescanAfterReplacingOnePercent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    const int status = BenchLibrary::runBenchmarks(argc, argv);
    if (bareReadRate > 0 && fullScanRate > 0) {
        std::printf("Full scan %.0f files/s, bare 8-thread TagLib read %.0f files/s: ratio %.2f\n",
                    fullScanRate, bareReadRate, fullScanRate / bareReadRate);
    }
    return status;
}
