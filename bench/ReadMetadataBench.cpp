// The scanner's metadata read over a folder of a few thousand tagged files, on 1 and 8 threads,
// against a bare TagLib FileRef loop over the same files that reads the same basic fields.
//   build/bench/bench/ReadMetadataBench [--files=N]
#include "library/AudioMetadataReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the copies only, not the source tone or the encoded bases. It is filled before the
// benchmarks start and only read afterwards, so the threads index it without a lock.
std::vector<QString> gFiles;

// True only if the program started, ended by itself within 120 seconds and returned 0. Its stderr
// goes straight to ours, so an encoder's own message shows why a step failed.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// One tagged file per common format, each copied until the folder holds `count` files.
bool makeFolder(const QString& dir, int count) {
    const QString wav = dir + "/source.wav";
    if (!run("sox",
             {"-r", "44100", "-c", "2", "-n", "-b", "16", wav, "synth", "3", "sine", "440", "vol", "0.5"})) {
        return false;
    }
    const QStringList tags = {"TITLE=Ein Titel",
                              "ARTIST=Künstler",
                              "ALBUM=Album",
                              "DATE=2004-03-17",
                              "TRACKNUMBER=3",
                              "GENRE=Rock",
                              "REPLAYGAIN_TRACK_GAIN=-6.5 dB"};
    // The same tags are rewritten for each encoder, which wants its own flag before every
    // KEY=value pair.
    QStringList vorbisTags;
    for (const QString& tag : tags)
        vorbisTags << "-c" << tag;
    QStringList flacTags, ffTags;
    for (const QString& tag : tags)
        flacTags << "-T" << tag;
    for (const QString& tag : tags)
        ffTags << "-metadata" << tag.toLower();
    const QString b = dir + "/base.";
    // The chain stops at the first encoder that is absent or fails. The WavPack base gets only
    // title and artist and the Opus base only a title, so those files carry fewer fields than the
    // rest.
    const bool ok =
        run("flac", QStringList{"-s", "-f", "-o", b + "flac"} + flacTags + QStringList{wav}) &&
        run("lame", {"--quiet", "-b", "192", "--tt", "Ein Titel", "--ta", "Künstler", "--tl", "Album", "--ty",
                     "2004", "--tn", "3", "--tv", "TXXX=REPLAYGAIN_TRACK_GAIN=-6.5 dB", wav, b + "mp3"}) &&
        run("oggenc", QStringList{"-Q", "-o", b + "ogg"} + vorbisTags + QStringList{wav}) &&
        run("ffmpeg",
            QStringList{"-v", "error", "-y", "-i", wav, "-c:a", "aac"} + ffTags + QStringList{b + "m4a"}) &&
        run("wavpack",
            QStringList{"-q", "-y", "-w", "Title=Ein Titel", "-w", "Artist=Künstler", wav, "-o", b + "wv"}) &&
        run("opusenc", {"--quiet", "--comment", "TITLE=Ein Titel", wav, b + "opus"});
    if (!ok) {
        return false;
    }
    const QStringList extensions = {"flac", "mp3", "ogg", "m4a", "wv", "opus"};
    // The formats take turns, so neighbouring files differ in type: i = 7 gives 7 % 6 = 1 and
    // "00007 Track.mp3". The default 3000 files make 500 of each.
    for (int i = 0; i < count; ++i) {
        const QString& ext = extensions[i % extensions.size()];
        const QString file = QString("%1/%2 Track.%3").arg(dir).arg(i, 5, 10, QChar('0')).arg(ext);
        if (!QFile::copy(b + ext, file)) {
            return false;
        }
        gFiles.push_back(file);
    }
    return true;
}

// Threads share one counter so that together they walk the folder, as a scan would.
std::atomic<std::size_t> gNext{0};

// Each call draws its own ticket, and the modulo wraps it: with 3000 files, ticket 3001 gives
// index 1. Relaxed order is enough because the counter publishes no other data. The list must not
// be empty, or the modulo divides by zero.
const QString& nextFile() {
    return gFiles[gNext.fetch_add(1, std::memory_order_relaxed) % gFiles.size()];
}

void BM_ReadMetadata(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        const auto metadata = AudioMetadataReader::readMetadata(nextFile());
        found += metadata.has_value();
        benchmark::DoNotOptimize(metadata);
    }
    // Compared once after the loop, per thread, so that a failed read voids the run instead of
    // passing as a fast one.
    if (found != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a file was not read");
    state.SetItemsProcessed(state.iterations());
}

void BM_TagLibFileRef(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray name = QFile::encodeName(nextFile());
        TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Average);
        if (ref.isNull() || !ref.tag() || !ref.audioProperties()) {
            state.SkipWithError("TagLib could not read a file");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        const TagLib::Tag* tag = ref.tag();
        // Adding every field into one used value keeps the compiler from dropping any of the
        // reads.
        benchmark::DoNotOptimize(tag->title().size() + tag->artist().size() + tag->album().size() +
                                 tag->genre().size() + tag->comment().size() + tag->year() + tag->track() +
                                 ref.audioProperties()->lengthInMilliseconds() +
                                 ref.audioProperties()->bitrate());
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall time makes the 8-thread rate show the gain from running in parallel.
BENCHMARK(BM_TagLibFileRef)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadMetadata)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    int count = 3000;
    std::vector<char*> rest;
    // Starts at 0 because benchmark::Initialize expects the program name first.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0) {
            // Text that is no number becomes 0, which the check below turns away.
            count = std::atoi(argv[i] + 8);
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Deletes the folder when main returns, so it has to outlive the benchmark runs.
    QTemporaryDir dir;
    if (!dir.isValid() || count <= 0 || !makeFolder(dir.path(), count)) {
        std::fprintf(stderr, "could not make the folder of test files\n");
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
