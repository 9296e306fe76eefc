// Tag editor figures on the 100,000-track bench library.
// Genre: one Genre change saved on 1,000 tracks that are real FLAC files, as the editor's Save does:
// the 1,000 safe file writes (start to the last file's report), the library transaction after them
// (to the change notice), and the longest main-loop stall over the whole save; beside it, in the same
// run, the honest floor: TagLib saving the same change in place on copies of the same files, each
// flushed to disk (in place without a flush promises nothing after a crash), and the same without
// the flush.
// Fingerprint: a 10-minute 96 kHz stereo FLAC fingerprinted against `fpcalc -length 55` (the same
// 5,292,000 frames) on the same file, with the peak resident growth while ours runs.
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "metadata/AudioFingerprintService.h"
#include "metadata/TrackTagSaver.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/BenchLibrary.h"
#include "support/MainLoopStallMeter.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Sets the cost of two operations beside a reference timed in the same run: saving one genre on a
// thousand files against plain TagLib, and fingerprinting a long file against fpcalc. The save
// benchmark works on a shared Library built at first use; it starts a TrackTagSaver, waits in a
// local event loop, and lets the callbacks stamp the moments from which the phases are worked out.
// Both benchmarks hand their own measured seconds to the framework, and their counters keep the
// worst iteration, not the mean.
constexpr int kLibrarySize = 100'000;
// Must not exceed kLibrarySize, because the constructor uses it to index the generated tracks.
constexpr int kEdited = 1'000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The library's first tracks point at real FLAC files; the rest are the generator's paths.
struct Library {
    // Has to stay declared before db, whose initializer asks it for the path of the database file.
    QTemporaryDir dir;
    DatabaseManager db{dir.filePath(QStringLiteral("Velmora.sqlite"))};
    QStringList files;
    // Read back through TrackDAO after the import, so these are the stored rows and not the
    // generated metadata.
    QList<Track> edited;
    // Stays false on every early return of the constructor, so a user of the library must check it
    // first.
    bool ready = false;

    Library() {
        const std::optional<ToneFiles::Made> tone = ToneFiles::make(dir.path(), false);
        if (!tone)
            return;
        QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kLibrarySize);
        for (int i = 0; i < kEdited; ++i) {
            // Width 4, base 10, filled with zeros: i = 7 gives edited/0007.flac.
            const QString path =
                dir.filePath(QStringLiteral("edited/%1.flac").arg(i, 4, 10, QLatin1Char('0')));
            // QFile::copy does not create folders. mkpath succeeds when the folder is already
            // there, so repeating it for each file does no harm.
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!QFile::copy(tone->flac, path))
                return;
            // Replaced before the import below, so the stored row names the real file.
            tracks[i].filePath = path;
            // The stamps a scan stores, which the save compares the files with before writing them.
            const QFileInfo written(path);
            tracks[i].fileSize = written.size();
            tracks[i].dateModified = written.lastModified().toUTC();
            files << path;
        }
        BenchLibrary::importLikeScan(db, tracks);
        // A set, because the walk below may look up as many as 100,000 paths.
        const QSet<QString> wanted(files.begin(), files.end());
        TrackDAO dao(db);
        // Ids are tried from 1 upwards until kEdited rows have matched. An id without a row is
        // skipped, so the import's order does not matter, but a wanted row with an id above
        // kLibrarySize would leave ready false.
        for (std::int64_t id = 1; id <= kLibrarySize && edited.size() < kEdited; ++id) {
            if (const auto track = dao.getTrack(id); track && wanted.contains(track->filePath))
                edited << *track;
        }
        ready = edited.size() == kEdited;
    }
};

// Built once and never deleted, so the destructor of its temporary directory does not run; the
// path is handed to removeWhenDone instead.
Library& library() {
    static Library* shared = [] {
        auto* made = new Library;
        BenchLibrary::removeWhenDone(made->dir.path());
        return made;
    }();
    return *shared;
}

// Works on fresh copies of the sources, made before the clock starts, so copying is not part of
// the result. Returns milliseconds, or -1 as soon as a file cannot be opened, saved or flushed.
double tagLibInPlace(const QStringList& sources, const QString& genre, bool flushed) {
    QTemporaryDir copies;
    QStringList paths;
    for (int i = 0; i < sources.size(); ++i) {
        paths << copies.filePath(QString::number(i) + QStringLiteral(".flac"));
        QFile::copy(sources[i], paths.last());
    }
    const auto start = Clock::now();
    for (const QString& path : paths) {
        {
            // Lives in a block of its own, so that TagLib has closed the file before the flush
            // opens it again.
            TagLib::FileRef file(QFile::encodeName(path).constData());
            if (file.isNull() || !file.tag())
                return -1;
            // The encoding is named because TagLib reads a plain char string as Latin-1 by
            // default.
            file.tag()->setGenre(TagLib::String(genre.toUtf8().constData(), TagLib::String::UTF8));
            if (!file.save())
                return -1;
        }
        if (flushed) {
            // fsync flushes the file's data whichever descriptor wrote it, so a new read-only one
            // is enough for what TagLib saved.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0)
                return -1;
            ::close(fd);
        }
    }
    return msSince(start);
}

void BM_GenreChangeOnThousandTracks(benchmark::State& state) {
    Library& lib = library();
    if (!lib.ready) {
        state.SkipWithError("could not make the library's files");
        return;
    }
    double libraryMs = 0, filesMs = 0, floorMs = 0, tagLibMs = 0, stallMs = 0;
    int run = 0;
    for (auto _ : state) {
        // The run number makes each iteration a real change: Bench Genre 0, then Bench Genre 1,
        // then Bench Genre 2.
        const QString genre = QStringLiteral("Bench Genre %1").arg(run++);
        TrackEditSnapshot snapshot;
        snapshot.tracks = lib.edited;
        snapshot.fields = {TagField::genre};
        snapshot.texts = {{TagField::genre, genre}};
        QObject owner;
        // Empty until the change notice arrives, which is how the check after the loop tells a
        // missing notice.
        std::optional<Clock::time_point> libraryDone;
        NotificationCenter::defaultCenter().addObserver(
            &owner, Notifications::trackMetadataChanged,
            [&](const Notification&) { libraryDone = Clock::now(); });
        QEventLoop loop;
        bool complete = false;
        std::optional<Clock::time_point> filesDone;
        auto* saver = new TrackTagSaver(lib.db, snapshot);
        // Earlier fractions are ignored; only the report that reaches 1.0 marks the end of the
        // file phase.
        QObject::connect(saver, &TrackTagSaver::progressChanged, [&](double fraction) {
            if (fraction >= 1.0)
                filesDone = Clock::now();
        });
        // This must fire while loop.exec() runs: a quit before exec() has no effect, and the wait
        // would not end.
        QObject::connect(saver, &TrackTagSaver::finished, [&](bool done) {
            complete = done;
            loop.quit();
        });
        MainLoopStallMeter stall;
        const auto start = Clock::now();
        saver->start();
        loop.exec();
        const auto end = Clock::now();
        // The optionals are dereferenced below, so both stamps must exist as well as a successful
        // finish.
        if (!complete || !libraryDone || !filesDone) {
            state.SkipWithError("the save did not complete");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The file phase ends where the library phase begins. With the last file reported at 900
        // ms and the notice at 950 ms, files_ms is 900 and library_ms is 50.
        filesMs = std::max(filesMs, std::chrono::duration<double, std::milli>(*filesDone - start).count());
        libraryMs =
            std::max(libraryMs, std::chrono::duration<double, std::milli>(*libraryDone - *filesDone).count());
        stallMs = std::max(stallMs, stall.longestMs());
        // The manual time is already set; pausing keeps the TagLib runs out of the processor time
        // too.
        state.PauseTiming();
        floorMs = std::max(floorMs, tagLibInPlace(lib.files, genre, true));
        tagLibMs = std::max(tagLibMs, tagLibInPlace(lib.files, genre, false));
        state.ResumeTiming();
    }
    state.counters["library_ms"] = libraryMs;
    state.counters["files_ms"] = filesMs;
    state.counters["taglib_in_place_fsync_ms"] = floorMs;
    state.counters["taglib_in_place_ms"] = tagLibMs;
    // Above 1 the save is slower than the flushed TagLib run: 1,200 ms against 800 ms gives 1.5.
    // It is 0 when no flushed run gave a time.
    state.counters["files_vs_floor"] = floorMs > 0 ? filesMs / floorMs : 0;
    state.counters["main_stall_ms"] = stallMs;
}
BENCHMARK(BM_GenreChangeOnThousandTracks)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The colon in the prefix keeps a longer field name from matching. stol skips the blanks and stops
// at the unit, so "VmRSS:   81920 kB" gives 81920; a field that is not found gives -1.
long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Resets the kernel's peak-resident mark to the current size, so VmHWM afterwards is this run's peak.
void resetPeakResident() {
    // The temporary stream is flushed and closed at the end of this statement, so the reset is
    // done before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_Fingerprint10MinutesAt96kHz(benchmark::State& state) {
    QTemporaryDir dir;
    const QString flac = dir.filePath(QStringLiteral("long.flac"));
    QProcess sox;
    // Pink noise on one channel and a 440 Hz tone on the other, 600 seconds long. Decoded at 24
    // bits that is about 330 MiB, so holding the whole file in memory would show plainly in the
    // peak growth.
    sox.start(QStringLiteral("sox"), {"-n", "-r", "96000", "-c", "2", "-b", "24", flac, "synth", "600",
                                      "pinknoise", "sine", "440", "remix", "1", "2"});
    if (!sox.waitForFinished(600000) || sox.exitCode() != 0) {
        state.SkipWithError("sox could not make the file");
        return;
    }
    double oursMs = 0, fpcalcMs = 0;
    long growthKiB = 0;
    for (auto _ : state) {
        resetPeakResident();
        // Read after the reset and before the work: a start of 80,000 KiB and a peak of 92,288 KiB
        // make a growth of 12,288 KiB, reported as 12 MiB.
        const long before = statusKiB("VmRSS");
        const auto start = Clock::now();
        const auto print = AudioFingerprintService::fingerprint(flac);
        const double ms = msSince(start);
        growthKiB = std::max(growthKiB, statusKiB("VmHWM") - before);
        if (!print) {
            state.SkipWithError(print.errorMessage().toStdString().c_str());
            return;
        }
        state.SetIterationTime(ms / 1000);
        oursMs = std::max(oursMs, ms);
        state.PauseTiming();
        QProcess fpcalc;
        // Taken before the process starts, so fpcalc's figure includes its launch, which ours does
        // not have.
        const auto reference = Clock::now();
        fpcalc.start(QStringLiteral("fpcalc"), {"-length", "55", flac});
        if (!fpcalc.waitForFinished(120000) || fpcalc.exitCode() != 0) {
            state.SkipWithError("fpcalc failed");
            return;
        }
        fpcalcMs = std::max(fpcalcMs, msSince(reference));
        state.ResumeTiming();
    }
    state.counters["ours_ms"] = oursMs;
    state.counters["fpcalc_ms"] = fpcalcMs;
    state.counters["ours_vs_fpcalc"] = fpcalcMs > 0 ? oursMs / fpcalcMs : 0;
    state.counters["peak_growth_MiB"] = growthKiB / 1024.0;
}
BENCHMARK(BM_Fingerprint10MinutesAt96kHz)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
