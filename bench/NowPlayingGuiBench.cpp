// One playback-position update with every playing surface open: a main window (control bar and
// now-playing panel with 200 timed lyric lines), the mini player and the immersive window. The
// time is the main thread's, from the progress refresh through the repaints it causes. A second
// benchmark records the main thread's processor use while the immersive window animates.
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "audio/engine/AudioPlayer.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "effects/EffectChainManager.h"
#include "library/MediaScannerManager.h"
#include "metadata/ArtworkManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/QueueTrackLoader.h"
#include "settings/LastFMManager.h"
#include "shared/Preferences.h"
#include "views/player/ImmersiveNowPlayingView.h"
#include "views/player/ImmersiveWindowManager.h"
#include "views/player/MiniPlayerWindowManager.h"
#include "support/BenchPlayerStack.h"
#include "support/GuiBenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

using GuiBenchSupport::spin;

constexpr int kRate = 8000;
constexpr int kSeconds = 420;
constexpr int kLyricLines = 200;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// A quiet mono WAV file: a header and silence.
void writeWav(const QString& path, int seconds) {
    const quint32 dataBytes = static_cast<quint32>(seconds) * kRate * 2;
    QByteArray header;
    auto u32 = [&](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    header.append("RIFF");
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    header.append("data");
    u32(dataBytes);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(header);
        file.write(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    }
}

QString syncedLyrics() {
    QString text;
    for (int i = 0; i < kLyricLines; ++i) {
        const int t = i * 2 + 1;
        text += QStringLiteral("[%1:%2.00] line %3 of the song, long enough to wrap in the panel\n")
                    .arg(t / 60, 2, 10, QLatin1Char('0'))
                    .arg(t % 60, 2, 10, QLatin1Char('0'))
                    .arg(i);
    }
    return text;
}

// The whole playing stack over a one-track library, playing on the offline output.
struct Stage : BenchPlayerStack {
    std::unique_ptr<MediaScannerManager> scanner;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MiniPlayerWindowManager> mini;

    enum Surface { none = 0, mainWindow = 1, miniPlayer = 2, immersive = 4, all = 7 };

    explicit Stage(int surfaces = all) {
        lyrics.clearCache();

        const QString music = dir.filePath("music");
        QDir().mkpath(music);
        writeWav(music + "/song.wav", kSeconds);
        QImage cover(600, 600, QImage::Format_RGB32);
        cover.fill(QColor(180, 80, 60));
        QPainter(&cover).fillRect(100, 100, 400, 400, QColor(40, 60, 170));
        cover.save(music + "/cover.png");

        AudioMetadata m;
        m.filePath = music + "/song.wav";
        m.title = QStringLiteral("Benchmark Song");
        m.artist = QStringLiteral("Bench Artist");
        m.album = QStringLiteral("Bench Album");
        m.year = 2024;
        m.genre = QStringLiteral("Jazz");
        m.duration = kSeconds;
        m.sampleRate = kRate;
        m.channelCount = 1;
        m.bitDepth = 16;
        m.formatName = QStringLiteral("WAV");
        m.fileSize = static_cast<std::int64_t>(kSeconds) * kRate * 2;
        m.lyrics = syncedLyrics();
        (void)TrackDAO(*db).insertTrack(m);
        db->insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {music});

        startPlayer(kRate);
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(*db, options);

        const std::optional<Track> track = TrackDAO(*db).getTrack(1);
        player->playTrack(*track);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 10000 &&
               !(nowPlaying->currentTrack() && nowPlaying->lyrics() && !nowPlaying->artwork().isNull())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }

        if (surfaces & mainWindow) {
            window = std::make_unique<MainWindow>(services());
            window->resize(1280, 800);
            window->show();
        }
        if (surfaces & miniPlayer) {
            mini = std::make_unique<MiniPlayerWindowManager>(services());
            mini->showMiniPlayer();
        }
        if (surfaces & immersive) {
            ImmersiveWindowManager::shared().setServices(services());
            ImmersiveWindowManager::shared().show();
        }
        spin(500);
    }

    ~Stage() {
        ImmersiveWindowManager::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        mini.reset();
    }

    AppServices services() {
        AppServices s = BenchPlayerStack::services();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        return s;
    }

    // Moves playback on by `seconds` of rendered audio, without turning the event loop.
    void advance(double seconds) {
        std::shared_ptr<AudioPlayer> current = player->audioPlayer();
        if (!current) {
            return;
        }
        const double target = current->currentTime() + seconds - 1e-6;
        QElapsedTimer timer;
        timer.start();
        while (current->currentTime() < target && !current->hasFinished() && timer.elapsed() < 5000) {
            current->waitForBufferedAudio(0.05);
            (void)output->renderOffline(kRate / 20);
        }
    }
};

// Counts the events the application delivers, to tell when posted work has run out.
class DeliveryCounter : public QObject {
public:
    DeliveryCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveryCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int take() { return std::exchange(count_, 0); }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++count_;
        return false;
    }

private:
    int count_ = 0;
};

// Delivers posted events until none are left. One round leaves what its own events post (a
// layout pass asks its parent for another, a resize posts a repaint), so one call would hand
// that work on to whatever runs next.
void deliverPosted(DeliveryCounter& counter) {
    for (int round = 0; round < 32; ++round) {
        counter.take();
        QCoreApplication::sendPostedEvents();
        if (counter.take() == 0) {
            return;
        }
    }
}

// 200 unless VELMORA_BENCH_TICKS says otherwise (profilers run fewer).
int tickCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VELMORA_BENCH_TICKS", &ok);
    return ok && n > 0 ? n : 200;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        return;
    }
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 90 / 100)];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["ticks"] = static_cast<double>(ms.size());
}

struct TickTimes {
    double wallMs;
    double cpuMs;
    double handlersMs; // the observers alone, before the layouts and repaints they posted
};

// Out of line, so a profiler can be told to look at this alone.
[[gnu::noinline]] TickTimes measureTick(PlaybackProgressManager& progress, DeliveryCounter& counter) {
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    progress.refresh();
    const double handlers = wall.nsecsElapsed() / 1e6;
    deliverPosted(counter);
    return {wall.nsecsElapsed() / 1e6, threadCpuMs() - cpu, handlers};
}

// Each tick: half a second of playback, then the progress state refreshes and every view that
// observes it updates, lays out and repaints (posted events delivered to the last, timers not run).
void BM_ProgressTick(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)));
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> handlerMs;
    DeliveryCounter counter;
    for (auto _ : state) {
        for (int tick = 0; tick < tickCount(); ++tick) {
            spin(8); // the row and scroll animations run between ticks, as they do between notices
            stage.advance(0.5);
            // What the animations left to draw is theirs, not the tick's.
            deliverPosted(counter);
            const TickTimes times = measureTick(*stage.progress, counter);
            wallMs.push_back(times.wallMs);
            cpuMs.push_back(times.cpuMs);
            handlerMs.push_back(times.handlersMs);
        }
    }
    reportPercentiles(state, wallMs);
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters["cpu_p99_ms"] = cpuMs[std::min(cpuMs.size() - 1, cpuMs.size() * 99 / 100)];
    state.counters["position_s"] = stage.progress->currentTime();
    std::sort(handlerMs.begin(), handlerMs.end());
    state.counters["handlers_p99_ms"] = handlerMs[std::min(handlerMs.size() - 1, handlerMs.size() * 99 / 100)];
}
// The argument names the surfaces open: 1 main window, 2 mini player, 4 immersive window, 7 all;
// 0, nothing open, is the floor: the refresh and the event delivery alone.
BENCHMARK(BM_ProgressTick)
    ->Arg(Stage::all)
    ->Arg(Stage::mainWindow)
    ->Arg(Stage::miniPlayer)
    ->Arg(Stage::immersive)
    ->Arg(Stage::none)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The main thread's processor use over 5 s of event loop with the immersive window's gradient
// running (and, for comparison, with the window closed), playback paused.
void BM_ImmersiveAnimationCpu(benchmark::State& state) {
    Stage stage(Stage::immersive);
    stage.player->pause();
    stage.player->playerQueue().sync([] {});
    const bool open = state.range(0) != 0;
    if (!open) {
        ImmersiveWindowManager::shared().close();
    }
    spin(300);
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        spin(5000);
        const double wallMs = static_cast<double>(wall.elapsed());
        state.counters["main_thread_cpu_percent"] = 100.0 * (threadCpuMs() - cpu) / wallMs;
    }
    if (ImmersiveNowPlayingView* view = ImmersiveWindowManager::shared().window()) {
        state.counters["backdrop_blurs"] = view->backdropBlurCount();
        state.counters["width"] = view->width();
        state.counters["height"] = view->height();
    }
}
BENCHMARK(BM_ImmersiveAnimationCpu)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
