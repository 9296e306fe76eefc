// Embedding a chosen cover into a 20-track album of 30 MB FLAC files through the safe copy (each file
// copied with room for the picture, written, read back; all flushed to disk, then renamed into
// place), against TagLib saving the same picture in place on copies of the same files, with and
// without flushing them to disk. Reports the peak memory growth of the safe path.
//   build/bench/bench/EmbedArtworkBench
#include "audio/tags/AudioFile.h"
#include "metadata/ArtworkManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kTracks = 20;
QTemporaryDir* gDir = nullptr;
QString gSource;
QByteArray gJpeg;

bool makeSource() {
    gDir = new QTemporaryDir(QDir::tempPath() + "/velmora-embed-bench-XXXXXX");
    const QString wav = gDir->filePath("noise.wav");
    gSource = gDir->filePath("source.flac");
    // White noise barely compresses: three minutes make a FLAC file of about 30 MB.
    QProcess sox;
    sox.start("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "180", "whitenoise", "vol", "0.9"});
    if (!sox.waitForFinished(300000) || sox.exitCode() != 0) {
        return false;
    }
    QProcess flac;
    flac.start("flac", {"-s", "-f", "-0", "-o", gSource, wav});
    if (!flac.waitForFinished(300000) || flac.exitCode() != 0) {
        return false;
    }
    QFile::remove(wav);
    QImage cover(1000, 1000, QImage::Format_RGB32);
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            cover.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
    }
    gJpeg = ArtworkManager::jpegData(cover, 90);
    return !gJpeg.isEmpty();
}

QStringList freshAlbum() {
    const QString folder = gDir->filePath("album");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < kTracks; ++i) {
        files << folder + QString("/%1.flac").arg(i + 1, 2, 10, QChar('0'));
        QFile::copy(gSource, files.last());
    }
    ::sync();
    return files;
}

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_EmbedThroughSafeCopy(benchmark::State& state) {
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList files = freshAlbum();
        resetPeakRss();
        const long before = peakRssKb();
        state.ResumeTiming();
        const QStringList failed = ArtworkManager::embedArtwork(gJpeg, files);
        state.PauseTiming();
        growth = std::max(growth, peakRssKb() - before);
        if (!failed.isEmpty()) {
            state.SkipWithError("a file was not written");
        }
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = double(growth) / 1024;
}

bool saveInPlace(const QString& path) {
    TagLib::FLAC::File file(QFile::encodeName(path).constData());
    file.removePictures();
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(TagLib::ByteVector(gJpeg.constData(), unsigned(gJpeg.size())));
    file.addPicture(picture);
    return file.save();
}

void flushToDisk(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    ::fsync(fd);
    ::close(fd);
}

// TagLib saving in place on fresh copies; `flushed` then flushes every file and the folder to disk,
// the price of durability alone, without the copy (a crash during the save can still leave a
// half-written file).
void saveEachInPlace(benchmark::State& state, bool flushed) {
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList files = freshAlbum();
        state.ResumeTiming();
        for (const QString& path : files) {
            if (!saveInPlace(path)) {
                state.SkipWithError("TagLib could not save");
            }
        }
        if (flushed) {
            for (const QString& path : files) {
                flushToDisk(path, O_RDONLY);
            }
            flushToDisk(QFileInfo(files.first()).absolutePath(), O_RDONLY | O_DIRECTORY);
        }
    }
}

void BM_TagLibInPlace(benchmark::State& state) { saveEachInPlace(state, false); }
void BM_TagLibInPlaceThenFlushed(benchmark::State& state) { saveEachInPlace(state, true); }

BENCHMARK(BM_EmbedThroughSafeCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TagLibInPlace)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TagLibInPlaceThenFlushed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!makeSource()) {
        std::fprintf(stderr, "sox and flac are needed to make the album\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    delete gDir;
    return 0;
}
