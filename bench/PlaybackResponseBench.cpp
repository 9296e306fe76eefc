// How soon a control call is heard through the sound server's null sink at 44.1 kHz: pause, stop,
// seek, volume and a new track, each called while a tone plays and timed from the call to the
// first recorded frame that shows it (a click on the sink's other channel marks the call in the
// recording). Aims: 30 ms for pause and stop, 100 ms for the others.
// Run under tools/lib/with-services.sh (its sink is "test"); a first argument names another sink,
// a second the rounds per call (default 8).
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/PulseOutputBackend.h"
#include "support/MonitorRecorder.h"
#include "support/SyntheticDecoder.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr int kRate = 44100;
using Clock = MonitorRecorder::Clock;
using Heard = std::function<bool(const std::vector<float>&, std::int64_t)>;

std::vector<float> twoLevels(double seconds, double quiet, double loud) {
    const auto half = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> a = SyntheticDecoder::sine(half, 2, kRate, 1000, quiet);
    const std::vector<float> b = SyntheticDecoder::sine(half, 2, kRate, 1000, loud);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool silentFrom(const std::vector<float>& mono, std::int64_t f) {
    for (std::int64_t i = f; i < f + kRate / 50; ++i) {
        if (i >= std::ssize(mono) || std::abs(mono[static_cast<std::size_t>(i)]) > 0.01f) {
            return false;
        }
    }
    return true;
}

float peakFrom(const std::vector<float>& mono, std::int64_t f) {
    float peak = 0;
    for (std::int64_t i = f; i < std::min<std::int64_t>(f + kRate / 1000 + 2, std::ssize(mono)); ++i) {
        peak = std::max(peak, std::abs(mono[static_cast<std::size_t>(i)]));
    }
    return peak;
}

struct Call {
    const char* name;
    double aimMs;
    std::function<bool(AudioPlayer& player, AudioPlayer& next)> act;
    Heard heard;
};

// One round: a quiet tone plays for a second, the click marks the call, and the recording is
// searched from the call on. Negative: the round could not be measured.
double heardAfter(const std::shared_ptr<AudioOutput>& output, const QString& sink, const Call& call) {
    MonitorRecorder recorder(QString(), sink, kRate);
    if (!recorder.start()) {
        return -1;
    }
    auto player = AudioPlayer::create(output);
    auto next = AudioPlayer::create(output);
    if (!player->prepare(SyntheticDecoder::make(twoLevels(10, 0.4, 0.8))) || !player->resume() ||
        !next->prepare(SyntheticDecoder::make(twoLevels(1, 0.8, 0.8)))) {
        return -1;
    }
    QThread::msleep(1000);
    const auto asked = Clock::now();
    const auto clickHeard = asked + std::chrono::duration_cast<Clock::duration>(recorder.click());
    const auto called = Clock::now();
    if (!call.act(*player, *next)) {
        return -1;
    }
    QThread::msleep(700);
    recorder.stop();
    player->stop();
    next->stop();
    const std::vector<std::int64_t> clicks = recorder.clicks();
    if (clicks.size() != 1) {
        return -1;
    }
    const std::vector<float> mono = recorder.channel(0);
    const double clickToCall = std::chrono::duration<double>(called - clickHeard).count();
    for (std::int64_t f = clicks.front() + std::lround(clickToCall * kRate); f < std::ssize(mono); ++f) {
        if (f >= 0 && call.heard(mono, f)) {
            return (static_cast<double>(f - clicks.front()) / kRate - clickToCall) * 1000;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString sink = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    auto created = AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink), kRate);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.errorMessage()));
        return 1;
    }
    const std::shared_ptr<AudioOutput> output = std::move(created).value();
    const Heard silent = silentFrom;
    const Heard loud = [](const std::vector<float>& mono, std::int64_t f) {
        return std::abs(mono[std::size_t(f)]) > 0.6f;
    };
    const std::vector<Call> calls = {
        {"pause", 30, [](AudioPlayer& p, AudioPlayer&) { p.pause(); return true; }, silent},
        {"stop", 30, [](AudioPlayer& p, AudioPlayer&) { p.stop(); return true; }, silent},
        {"seek", 100, [](AudioPlayer& p, AudioPlayer&) { return p.seek(12); }, loud},
        {"volume", 100, [](AudioPlayer& p, AudioPlayer&) { return bool(p.setVolume(0.25f)); },
         [](const std::vector<float>& mono, std::int64_t f) { return peakFrom(mono, f) < 0.15f; }},
        {"new track", 100,
         [](AudioPlayer& p, AudioPlayer& next) {
             p.stop();
             return next.resume();
         },
         loud},
    };
    int missed = 0;
    for (const Call& call : calls) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            if (const double ms = heardAfter(output, sink, call); ms >= 0) {
                times.push_back(ms);
            }
        }
        if (times.empty()) {
            std::printf("%-9s not measured\n", call.name);
            ++missed;
            continue;
        }
        std::sort(times.begin(), times.end());
        const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
        std::printf("%-9s heard after: mean %.1f ms, median %.1f ms, worst %.1f ms over %zu rounds (aim %.0f ms)\n",
                    call.name, mean, times[times.size() / 2], times.back(), times.size(), call.aimMs);
    }
    return missed == 0 ? 0 : 1;
}
