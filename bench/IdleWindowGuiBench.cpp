// What a window costs the machine while nobody touches it: the empty-library placeholder (once its
// symbol's first breaths are over) and a window over a library of 2,000 tracks, each shown and left
// alone for 10 s. The process's processor time comes from /proc/self/stat (user + system, every
// thread), its wake-ups from the context switches of every thread in /proc/self/task.
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/EmptyMusicLibraryView.h"
#include "app/MainWindow.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "library/MediaScannerManager.h"
#include "shared/Preferences.h"
#include "support/BenchLibrary.h"
#include "support/GuiBenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>

namespace {

constexpr int kIdleMilliseconds = 10'000;

// User and system time of the whole process so far, in seconds.
double processSeconds() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command name (in parentheses, which may hold spaces): utime is the 14th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// Voluntary and forced context switches of every thread so far: each is a wake-up or a preemption.
double processSwitches() {
    double switches = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:")) {
                switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            }
        }
    }
    return switches;
}

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<MediaScannerManager> scanner;

    explicit Library(int tracks) {
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        if (tracks > 0) {
            TrackDAO dao(*db, BenchLibrary::makeEntityCache());
            const QList<AudioMetadata> rows = BenchLibrary::generateTracks(tracks);
            db->dbQueue().sync([&] {
                db->beginTransaction();
                for (const AudioMetadata& row : rows) {
                    (void)dao.insertTrack(row);
                }
                db->commitTransaction();
            });
            db->insert("INSERT INTO library_paths (path, date_added) VALUES ('/music', 0)");
        }
        preferences = std::make_unique<Preferences>(dir.filePath("preferences.json"), 0.5);
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(*db, options);
    }

    AppServices services() {
        AppServices s;
        s.database = db.get();
        s.preferences = preferences.get();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        return s;
    }
};

void runIdle(benchmark::State& state, int tracks) {
    Library lib(tracks);
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(lib.services());
        window->show();
        GuiBenchSupport::spin(2000); // the window settles: first paints, the library check
        // The placeholder's symbol breathes for a few seconds after it comes into sight.
        const EmptyMusicLibraryView* placeholder = window->contentView()->placeholder();
        for (int waited = 0; placeholder && placeholder->isPulsing() && waited < 30'000; waited += 100) {
            GuiBenchSupport::spin(100);
        }
        const double before = processSeconds();
        const double switchesBefore = processSwitches();
        QElapsedTimer wall;
        wall.start();
        GuiBenchSupport::spin(kIdleMilliseconds);
        const double busy = processSeconds() - before;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.counters["cpu_percent"] = 100.0 * busy / seconds;
        state.counters["cpu_seconds"] = busy;
        state.counters["wakeups_per_second"] = (processSwitches() - switchesBefore) / seconds;
    }
}

void BM_IdleEmptyLibraryWindow(benchmark::State& state) {
    runIdle(state, 0);
}

void BM_IdleLibraryWindow(benchmark::State& state) {
    runIdle(state, 2000);
}

} // namespace

BENCHMARK(BM_IdleEmptyLibraryWindow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleLibraryWindow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
