// One progress tick of the player on the main thread, with the control bar and a queue panel of
// 2,000 rows on screen: the progress manager's refresh, the bar's label and knob updates and the
// repaint they cause. Per-tick times are reported as percentiles (p50, p99, max) in microseconds.
#include "app/AppServices.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "effects/EffectChainManager.h"
#include "metadata/ArtworkManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/QueueTrackLoader.h"
#include "settings/LastFMManager.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "support/BenchLibrary.h"
#include "support/BenchPlayerStack.h"
#include "views/player/PlayerControlBar.h"
#include "views/player/QueueView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kQueueSize = 2000;
constexpr int kRate = 44100;
constexpr double kTickSeconds = 0.5;

struct Player : BenchPlayerStack {
    std::unique_ptr<QWidget> window;
    QString error;

    Player() {
        const QString tone = dir.filePath("tone.flac");
        if (QProcess::execute("sox", {"-n", "-r", QString::number(kRate), "-c", "2", tone, "synth", "120", "sine",
                                      "220"}) != 0) {
            error = "sox could not make the tone file";
            return;
        }
        QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kQueueSize);
        tracks[0].filePath = tone;
        tracks[0].duration = 120;
        BenchLibrary::importLikeScan(*db, tracks);
        const DatabaseRows rows = db->query("SELECT id FROM tracks ORDER BY id");
        QList<std::int64_t> ids;
        for (const DatabaseRow& row : rows) {
            ids << row.value("id").integer().value_or(0);
        }
        startPlayer(kRate);

        // Nothing but the one real file plays: no fade or pre-open towards the made-up rows after it.
        player->setCrossfadeEnabled(false);
        player->setGaplessEnabled(false);
        const QList<Track> queued = QueueTrackLoader::load(*db, ids);
        queue->setQueue(queued, 0);
        player->playTrack(queued.front());
        player->playerQueue().sync([] {});
        settle(300);

        const AppServices services = BenchPlayerStack::services();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new QueueView(services, window.get()));
        column->addLayout(row, 1);
        column->addWidget(new PlayerControlBar(services, window.get()));
        window->resize(1200, 800);
        window->show();
        settle(300);
        if (nowPlaying->queue().size() != kQueueSize || player->playbackState() != PlaybackState::playing) {
            error = "the queue or the player did not come up";
        }
    }

    ~Player() {
        window.reset();
        stopPlayer();
        settle(50);
    }

    static void settle(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Moves the player half a second on (outside the measured time): the seek's own progress notice
    // is then waiting on the main queue, as a tick's is.
    void advance() {
        position_ = position_ >= 100 ? 1.0 : position_ + kTickSeconds;
        player->seek(position_);
        player->playerQueue().sync([] {});
    }

    double position_ = 1.0;
};

void BM_ProgressTickWithBarAndQueuePanel(benchmark::State& state) {
    Player p;
    if (!p.error.isEmpty()) {
        state.SkipWithError(p.error.toUtf8().constData());
        return;
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        QApplication::processEvents(); // anything pending before is not the tick's
        p.advance();
        QElapsedTimer timer;
        timer.start();
        QApplication::processEvents(); // the notice, and the repaint it asks for
        QApplication::processEvents();
        const double elapsed = double(timer.nsecsElapsed()) / 1e3;
        micros.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    if (std::abs(p.progress->currentTime() - p.position_) > 0.25) {
        state.SkipWithError("the ticks did not reach the progress manager");
        return;
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, std::size_t(q * double(micros.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

BENCHMARK(BM_ProgressTickWithBarAndQueuePanel)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace
