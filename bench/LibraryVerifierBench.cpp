// Library verification of 50,000 tracks (500 real small files, the rest missing): the total time, and
// the longest stall of the main loop while the findings are published.
#include "database/DatabaseManager.h"
#include "library/LibraryVerifier.h"
#include "library/MediaScannerManager.h"
#include "support/BenchLibrary.h"
#include "support/MainLoopStallMeter.h"

#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Builds the files and the database rows once, then gives each iteration a fresh verifier over
// them. A nested event loop keeps the main thread turning until the verifier signals that it has
// stopped, while a stall meter runs beside it. Both benchmarks report under the same counter name,
// so the idle figure can be set against the verifier's.
constexpr int kTracks = 50'000;
constexpr int kRealFiles = 500;

// A tenth of a second of 16-bit mono silence as a plain WAV file.
void writeWav(const QString& path) {
    constexpr quint32 frames = 4410;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The size counts everything after these first 8 bytes: 36 + 8820 = 8856, so a file is 8864
    // bytes long, the file_size stored for every row below.
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    file.write(QByteArray(frames * 2, '\0'));
}

void BM_VerifyLibrary(benchmark::State& state) {
    QTemporaryDir dir;
    for (int i = 0; i < kRealFiles; ++i) {
        writeWav(dir.filePath(QStringLiteral("%1.wav").arg(i)));
    }
    // The recursion starts at 0 and stops at kTracks - 1, which gives exactly 50,000 rows. Rows 0
    // to 499 point at the files just written, the others into a folder that is never made.
    DatabaseManager db(dir.filePath(QStringLiteral("Velmora.sqlite")));
    (void)db.execute(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, "
            "date_modified) SELECT 'Track ' || i, 'track ' || i, 0.1, "
            "CASE WHEN i < ? THEN ? || '/' || i || '.wav' ELSE ? || '/missing/' || i || '.flac' END, "
            "8864, 0.0, 0.0 FROM n"),
        {kTracks - 1, kRealFiles, dir.path(), dir.path()});
    MediaScannerManager::Options options;
    options.requestBackup = [] {};
    options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
    options.scanAtCreation = false;
    MediaScannerManager scanner(db, options);
    double longestStall = 0;
    qsizetype findings = 0;
    for (auto _ : state) {
        LibraryVerifier verifier(db, scanner);
        QEventLoop loop;
        // Connected before verify(), so the closing signal cannot be missed. It has to arrive
        // while exec() runs, since a quit() before that has no effect.
        QObject::connect(&verifier, &LibraryVerifier::isVerifyingChanged, &loop, [&](bool on) {
            if (!on) {
                loop.quit();
            }
        });
        MainLoopStallMeter stall;
        verifier.verify();
        loop.exec();
        // The worst stall of all iterations is kept, but the findings are those of the last one.
        longestStall = std::max(longestStall, stall.longestMs());
        findings = verifier.results().size();
        if (verifier.totalChecked() != kTracks) {
            state.SkipWithError("not every track was checked");
        }
    }
    state.counters["main_stall_ms"] = longestStall;
    state.counters["findings"] = static_cast<double>(findings);
}
// Wall time, because the main thread's processor time would leave out what it spends waiting in
// the loop.
BENCHMARK(BM_VerifyLibrary)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same measure over an idle main loop for as long: the stalls the machine itself causes.
void BM_IdleMainLoopBaseline(benchmark::State& state) {
    double longestStall = 0;
    for (auto _ : state) {
        MainLoopStallMeter stall;
        QEventLoop loop;
        QTimer::singleShot(4000, &loop, &QEventLoop::quit);
        loop.exec();
        longestStall = std::max(longestStall, stall.longestMs());
    }
    state.counters["main_stall_ms"] = longestStall;
}
BENCHMARK(BM_IdleMainLoopBaseline)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
