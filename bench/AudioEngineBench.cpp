// Playback engine figures: CPU of real-time playback with a volume change every second, the worst
// render-callback time with three engines, and offline render throughput.
#include "audio/decoders/AudioDecoder.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "support/BenchLibrary.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

// Returns the fallback when the variable is unset, does not parse as a number, or is zero or
// negative, so a mistyped value cannot produce an empty run.
double secondsFromEnvironment(const char* name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

// User plus system time of the whole process, so the work of decoder and output threads counts as
// well as the caller's.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A 44.1 kHz / 16-bit stereo FLAC of `seconds`, made by sox.
QString makeFlac(const QTemporaryDir& dir, const QString& name, double seconds, int frequency) {
    const QString path = dir.filePath(name + QStringLiteral(".flac"));
    // Blocks until sox exits. A failed start, a crash and an error exit all give a non-zero
    // status, which the caller sees as a null path.
    const int status = QProcess::execute(
        QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                                QString::number(seconds), "sine", QString::number(frequency), "vol", "0.5"});
    return status == 0 ? path : QString();
}

// PCM held in memory: the engine's own cost without a codec.
class MemoryDecoder : public AudioDecoder {
public:
    // The frame count is truncated before it is doubled, so the interleaved buffer holds whole
    // stereo frames: 1.0 s gives 44100 frames in 88200 floats.
    explicit MemoryDecoder(double seconds) : samples_(static_cast<std::size_t>(seconds * 44100) * 2) {
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            // The integer division i / 2 gives both channels of a frame the same time: samples 6
            // and 7 are both frame 3.
            samples_[i] =
                0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * (i / 2) / 44100.0));
        }
        info_ =
            AudioStreamInfo{44100, 2, 32, static_cast<std::int64_t>(samples_.size() / 2), seconds, 0, "PCM"};
    }
    const AudioStreamInfo& info() const override { return info_; }
    // Lengths and positions are in frames, while samples_ is indexed in floats, hence the factors
    // of two. A request past the end is cut to what is left, and at the end the result is 0
    // frames.
    Result<std::int64_t> read(float* out, std::int64_t frames) override {
        const std::int64_t n = std::min(frames, info_.totalFrames - position_);
        std::copy_n(samples_.begin() + position_ * 2, n * 2, out);
        position_ += n;
        return n;
    }
    // The frame is stored as given and must lie between 0 and totalFrames, since read() takes both
    // its copy offset and its remaining count from it.
    Status seek(std::int64_t frame) override {
        position_ = frame;
        return Status::success();
    }
    std::int64_t position() const override { return position_; }

private:
    std::vector<float> samples_;
    AudioStreamInfo info_;
    std::int64_t position_ = 0;
};

// Returns a player that is already running, or null after marking the benchmark as failed; on null
// the caller has to leave its loop at once.
std::shared_ptr<AudioPlayer> startPlayer(const std::shared_ptr<AudioOutput>& output, const QString& flac,
                                         double seconds, benchmark::State& state) {
    auto player = AudioPlayer::create(output);
    // An empty path selects the decoder that plays from memory, and the length in seconds matters
    // only in that case.
    Status prepared = flac.isEmpty() ? player->prepare(std::make_unique<MemoryDecoder>(seconds))
                                     : player->prepare(QUrl::fromLocalFile(flac));
    // The short-circuit keeps resume() from being called on a player whose prepare() failed.
    if (!prepared || !player->resume()) {
        state.SkipWithError(("cannot play: " + prepared.errorMessage()).toStdString().c_str());
        return nullptr;
    }
    return player;
}

// Arg 0: a FLAC file through its decoder; Arg 1: PCM from memory.
void BM_RealTimePlaybackCpu(benchmark::State& state) {
    const double seconds = secondsFromEnvironment("VELMORA_BENCH_SECONDS", 20);
    QTemporaryDir dir;
    // The source is two seconds longer than the measured stretch, 22 s for the default 20, so
    // playback does not run out of audio while CPU time is being counted.
    const QString flac =
        state.range(0) == 0 ? makeFlac(dir, QStringLiteral("bench"), seconds + 2, 440) : QString();
    const std::shared_ptr<AudioOutput> output = AudioOutput::shared();
    state.SetLabel(output->backendName().toStdString());
    for (auto _ : state) {
        auto player = startPlayer(output, flac, seconds + 2, state);
        if (!player) {
            return;
        }
        // Both clocks are read after startPlayer() has returned, which keeps the setup out of the
        // figure.
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // A fractional length is cut to whole seconds, so 2.5 gives two rounds of sleep and volume
        // change.
        for (int second = 0; second < static_cast<int>(seconds); ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            (void)player->setVolume(second % 2 == 0 ? 0.6f : 0.9f);
        }
        // The wall time is measured because sleep_for() may overshoot. One CPU second over 20 s of
        // wall time reads as 5 percent, and work on several threads can push the figure above 100.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent_of_one_core"] = 100.0 * (cpuSeconds() - cpuBefore) / wall;
        state.counters["underruns"] = static_cast<double>(player->underrunCount());
        state.SetIterationTime(wall);
        player->stop();
    }
}
BENCHMARK(BM_RealTimePlaybackCpu)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_WorstRenderCallbackThreeEngines(benchmark::State& state) {
    const double seconds = secondsFromEnvironment("VELMORA_BENCH_LONG_SECONDS", 60);
    QTemporaryDir dir;
    const std::shared_ptr<AudioOutput> output = AudioOutput::shared();
    state.SetLabel(output->backendName().toStdString());
    for (auto _ : state) {
        std::vector<std::shared_ptr<AudioPlayer>> players;
        // Each engine gets its own file and pitch: 330, 440 and 550 Hz.
        for (int i = 0; i < 3; ++i) {
            const QString flac = makeFlac(dir, QStringLiteral("engine%1").arg(i), seconds + 2, 330 + 110 * i);
            players.push_back(startPlayer(output, flac, seconds + 2, state));
            if (!players.back()) {
                return;
            }
            (void)players.back()->setVolume(0.3f);
        }
        // Reset only once all three players run, so the callbacks made while they were starting do
        // not decide the worst case.
        output->resetStatistics();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const AudioOutput::Statistics statistics = output->statistics();
        state.counters["worst_callback_us"] =
            static_cast<double>(statistics.worstCallbackNanoseconds) / 1000.0;
        state.counters["callbacks"] = static_cast<double>(statistics.callbacks);
        double underruns = 0;
        for (const auto& player : players) {
            underruns += static_cast<double>(player->underrunCount());
            player->stop();
        }
        state.counters["underruns"] = underruns;
        // The reported time is the requested length; the results that matter are in the counters.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_WorstRenderCallbackThreeEngines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Offline: how many seconds of audio per second the output renders (one engine, no codec).
void BM_OfflineRenderThroughput(benchmark::State& state) {
    const auto output = AudioOutput::create(std::make_unique<OfflineOutputBackend>(), state.range(0)).value();
    auto player = AudioPlayer::create(output);
    (void)player->prepare(std::make_unique<MemoryDecoder>(1.0));
    // Audio is buffered before playback starts, so the first render has something to read.
    player->waitForBufferedAudio(5);
    (void)player->resume();
    // The source lasts one second and a round renders 44100 frames, so it must be rewound each
    // time. The seek and the refill are done with the timer paused, leaving only the rendering in
    // the figure.
    for (auto _ : state) {
        state.PauseTiming();
        (void)player->seek(0);
        player->waitForBufferedAudio(5);
        state.ResumeTiming();
        benchmark::DoNotOptimize(output->renderOffline(44100));
    }
    // Items are rendered frames. At 44.1 kHz, 4,410,000 items per second therefore means 100
    // seconds of audio per second.
    state.SetItemsProcessed(state.iterations() * 44100);
    state.SetLabel(state.range(0) == 44100 ? "pass-through" : "resampled to 48 kHz");
}
BENCHMARK(BM_OfflineRenderThroughput)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
