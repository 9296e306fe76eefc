// The effects editor on the main thread while the player plays a tone through the equaliser into
// the sound server's default sink (the test run's null sink; a clocked null output without a
// server): one knob move of the equaliser pane (press, 1,000 moves, release), reported as
// percentiles in microseconds with the underruns the moves caused, and the first opening of the
// "Audio Effects" window up to its first paint.
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/NullOutputBackend.h"
#include "audio/output/PulseOutputBackend.h"
#include "effects/AUPluginManager.h"
#include "effects/EQManager.h"
#include "effects/views/AUPluginWindowManager.h"
#include "effects/views/AudioEffectsView.h"
#include "effects/views/AudioEffectsWindowManager.h"
#include "effects/views/EQBandSlider.h"
#include "effects/views/EQView.h"
#include "effects/views/EffectChainView.h"
#include "playback/QueueTrackLoader.h"
#include "support/BenchLibrary.h"
#include "support/BenchPlayerStack.h"
#include "support/GuiBenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

struct Playing : BenchPlayerStack {
    std::unique_ptr<AUPluginWindowManager> windows;
    QString error;

    Playing() {
        const QString tone = dir.filePath("tone.flac");
        if (QProcess::execute("sox", {"-n", "-r", QString::number(kRate), "-c", "2", tone, "synth", "300",
                                      "sine", "1000", "vol", "0.2"}) != 0) {
            error = "sox could not make the tone file";
            return;
        }
        QList<AudioMetadata> tracks = BenchLibrary::generateTracks(1);
        tracks[0].filePath = tone;
        tracks[0].duration = 300;
        BenchLibrary::importLikeScan(*db, tracks);
        effects.addBuiltInEffect(EffectSlotType::eq, 0);
        EQManager::shared().setEnabled(true);
        startPlayingThroughServer();
        player->setCrossfadeEnabled(false);
        const QList<Track> queued = QueueTrackLoader::load(*db, {1});
        queue->setQueue(queued, 0);
        player->playTrack(queued.front());
        player->playerQueue().sync([] {});
        settle(500);
        windows = std::make_unique<AUPluginWindowManager>(effects);
        if (player->playbackState() != PlaybackState::playing) {
            error = "the player did not start";
        }
    }
    ~Playing() {
        windows.reset();
        stopPlayer();
        settle(50);
    }

    // As startPlayer(), with a real output: the server's default sink, else a clocked null one.
    void startPlayingThroughServer() {
        queue = std::make_unique<QueueManager>(*preferences, [this](const QList<std::int64_t>& ids) {
            return QueueTrackLoader::load(*db, ids);
        });
        auto pulse = AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), QString()), kRate);
        output = pulse.ok() ? std::move(pulse).value()
                            : AudioOutput::create(std::make_unique<NullOutputBackend>(), kRate).value();
        player = std::make_unique<PlayerManager>(
            PlayerManager::Dependencies{*queue, *db, *preferences, output, nullptr, effects, *lastFM});
        artwork = std::make_unique<ArtworkManager>(*db);
        nowPlaying = std::make_unique<NowPlayingManager>(
            NowPlayingManager::Dependencies{*player, *queue, *artwork, lyrics, *db});
        progress = std::make_unique<PlaybackProgressManager>(*player, *queue);
    }

    AudioEffectsContext context() {
        return AudioEffectsContext{
            effects,
            BuiltInEffects::shared(),
            []() -> AUPluginManager& { return GuiBenchSupport::untilQuit<AUPluginManager>(); },
            [this]() -> AUPluginWindowManager& { return *windows; },
            [this]() -> std::shared_ptr<AudioEngine> {
                const std::shared_ptr<AudioPlayer> current = player->audioPlayer();
                return current ? current->sharedEngine() : nullptr;
            },
        };
    }

    static void settle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
};

// The main thread's own processor time, in microseconds: on a loaded machine the wall time of a
// short step is mostly the time the thread waited to be scheduled.
double threadMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void report(benchmark::State& state, std::vector<double>& micros, const char* prefix) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, std::size_t(q * double(micros.size())))];
    };
    state.counters[std::string(prefix) + "p50_us"] = at(0.50);
    state.counters[std::string(prefix) + "p99_us"] = at(0.99);
    state.counters[std::string(prefix) + "max_us"] = micros.back();
}

void send(QWidget* widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &event);
}

// One iteration: the press, a thousand moves up and down the band and the release, each event
// timed with the repaint it asks for.
void BM_EqualiserKnobMove(benchmark::State& state) {
    Playing p;
    if (!p.error.isEmpty()) {
        state.SkipWithError(p.error.toUtf8().constData());
        return;
    }
    AudioEffectsView view(p.context());
    view.chainView()->setExpandedSlotIndex(0);
    view.show();
    Playing::settle(200);
    auto* pane = qobject_cast<EQView*>(view.detailPane());
    if (!pane) {
        state.SkipWithError("the equaliser pane is not shown");
        return;
    }
    EQBandSlider* band = pane->band(5);
    const double x = band->width() / 2.0;
    const std::shared_ptr<AudioPlayer> playing = p.player->audioPlayer();
    const auto underrunsBefore = playing ? playing->underrunCount() : 0;
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    for (auto _ : state) {
        double total = 0;
        const auto timed = [&](QEvent::Type type, double y) {
            QElapsedTimer timer;
            const double cpuStart = threadMicros();
            timer.start();
            send(band, type, QPointF(x, y));
            QApplication::processEvents();
            const double elapsed = double(timer.nsecsElapsed()) / 1e3;
            cpuMicros.push_back(threadMicros() - cpuStart);
            micros.push_back(elapsed);
            total += elapsed;
        };
        timed(QEvent::MouseButtonPress, 90);
        for (int i = 0; i < 1000; ++i) {
            timed(QEvent::MouseMove, 20 + (i * 7) % 140);
        }
        timed(QEvent::MouseButtonRelease, 90);
        state.SetIterationTime(total / 1e6);
    }
    report(state, micros, "");
    report(state, cpuMicros, "cpu_");
    state.counters["underruns"] = playing ? double(playing->underrunCount() - underrunsBefore) : -1;
}

// The window made and shown the first time, up to the first paint of its content.
void BM_FirstWindowOpening(benchmark::State& state) {
    Playing p;
    if (!p.error.isEmpty()) {
        state.SkipWithError(p.error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        AudioEffectsWindowManager manager(p.context());
        GuiBenchSupport::PaintWatch watch;
        QElapsedTimer timer;
        timer.start();
        manager.showWindow();
        AudioEffectsView* view = manager.window()->findChild<AudioEffectsView*>();
        view->installEventFilter(&watch);
        while (!watch.painted && timer.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!watch.painted) {
            state.SkipWithError("the window was not painted");
        }
    }
}

// The opening first: nothing of the editor has been drawn in the process before it.
BENCHMARK(BM_FirstWindowOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EqualiserKnobMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
