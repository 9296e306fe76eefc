// The start-up comparison of every library file with its stored time and size, at 100,000 files
// in 100 folders (empty files, warm cache): reading the stored rows, and the stat pass itself.
#include "database/DatabaseManager.h"
#include "library/LibraryFileCheck.h"
#include "support/BenchLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include <sys/time.h>

namespace {

constexpr int kFiles = 100'000;
constexpr int kFolders = 100;
constexpr long kStoredTime = 978307200; // 2001, the time every file is given

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;

    Library() {
        const timeval times[2] = {{kStoredTime, 0}, {kStoredTime, 0}};
        for (int f = 0; f < kFolders; ++f) {
            QDir().mkpath(dir.filePath(QStringLiteral("Music/%1").arg(f)));
        }
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray path =
                QFile::encodeName(dir.filePath(QStringLiteral("Music/%1/%2.flac").arg(i % kFolders).arg(i)));
            QFile file(QString::fromUtf8(path));
            (void)file.open(QIODevice::WriteOnly);
            file.close();
            ::utimes(path.constData(), times);
        }
        db = std::make_unique<DatabaseManager>(dir.filePath(QStringLiteral("Velmora.sqlite")));
        (void)db->execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, "
                "date_modified) SELECT 'Track ' || i, 'track ' || i, 1.0, "
                "? || '/Music/' || (i % ?) || '/' || i || '.flac', 0, 0.0, ? FROM n"),
            {kFiles - 1, dir.path(), kFolders, double(kStoredTime)});
    }
    QString music() const { return dir.filePath(QStringLiteral("Music")); }
};

// Made on first use and destroyed before the application object: the database's queue cannot be
// joined from a static destructor once the application is gone.
std::unique_ptr<Library>& libraryHolder() {
    static std::unique_ptr<Library> instance;
    return instance;
}

Library& library() {
    if (!libraryHolder()) {
        libraryHolder() = std::make_unique<Library>();
    }
    return *libraryHolder();
}

void BM_ReadStoredFiles(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        const auto files = LibraryFileCheck::storedFiles(*lib.db, lib.music());
        if (files.size() != kFiles) {
            state.SkipWithError("the stored rows were not all read");
        }
    }
}

void BM_StatPass(benchmark::State& state) {
    Library& lib = library();
    const auto files = LibraryFileCheck::storedFiles(*lib.db, lib.music());
    for (auto _ : state) {
        if (!LibraryFileCheck::foldersWithChangedFiles(files).isEmpty()) {
            state.SkipWithError("an unchanged library showed changes");
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}

} // namespace

BENCHMARK(BM_ReadStoredFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StatPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int status = BenchLibrary::runSelectedBenchmarks(argc, argv);
    libraryHolder().reset();
    return status;
}
