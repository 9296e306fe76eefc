// How far the reported position is from the one heard, through the sound server's null sink at
// 44.1 kHz: a file with a 50 ms tone burst at every whole second is played while the sink's monitor
// is recorded and the player's position read every millisecond; at each burst's heard onset the
// position read then is compared with the burst's time. Also the cost of one position read.
// Run under tools/lib/with-services.sh (its sink is "test"); a first argument names another sink.
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/PulseOutputBackend.h"
#include "support/BurstFile.h"
#include "support/MonitorRecorder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// The file, the output and the recorder all use this rate, so a distance in recorded frames
// divided by it gives seconds.
constexpr int kRate = 44100;
constexpr int kBursts = 30;
using Clock = MonitorRecorder::Clock;

// The time is taken just before the position is asked for, so the cost of the call itself does not
// shift it.
struct Reading {
    Clock::time_point at;
    double position;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString sink = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test");
    QTemporaryDir dir;
    const QString file = dir.filePath("bursts.wav");
    std::vector<double> bursts;
    // Bursts lie at 1, 2, ... 30 seconds, so a burst's number is also its time in the file; the
    // comparison below relies on that.
    for (int b = 1; b <= kBursts; ++b) {
        bursts.push_back(b);
    }
    if (!BurstFile::write(file, kBursts + 1, bursts, kRate)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return 1;
    }
    auto created = AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink), kRate);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.errorMessage()));
        return 1;
    }
    const std::shared_ptr<AudioOutput> output = std::move(created).value();
    // Recording runs before the click and the playback start, since both must be in it: the click
    // ties recorded frames to the clock, the bursts are what is measured.
    MonitorRecorder recorder(QString(), sink, kRate);
    if (!recorder.start()) {
        std::fprintf(stderr, "could not record %s.monitor\n", qPrintable(sink));
        return 1;
    }
    // Read before click() is called, because the duration it returns is added to this moment to
    // get the time the click was heard.
    const auto asked = Clock::now();
    const auto clickHeard = asked + std::chrono::duration_cast<Clock::duration>(recorder.click());
    QThread::msleep(300);

    auto player = AudioPlayer::create(output);
    if (Status played = player->play(QUrl::fromLocalFile(file)); !played) {
        std::fprintf(stderr, "%s\n", qPrintable(played.errorMessage()));
        return 1;
    }
    std::vector<Reading> readings;
    std::vector<double> costs;
    while (!player->hasFinished()) {
        const auto before = Clock::now();
        const double position = player->heardTime();
        const auto after = Clock::now();
        costs.push_back(std::chrono::duration<double, std::micro>(after - before).count());
        readings.push_back({before, position});
        QThread::usleep(1000);
    }
    QThread::msleep(1000); // what the server still holds
    recorder.stop();

    const std::vector<std::int64_t> clicks = recorder.clicks();
    const std::vector<float> mono = recorder.channel(0);
    std::vector<double> offsets;
    // The last loud frame so far. A burst starts at a loud frame more than 4410 frames (100 ms)
    // after it; the tone's own zero crossings are far shorter gaps, so one 50 ms burst counts
    // once.
    std::int64_t quietSince = 0;
    // Without a recorded click no frame can be given a clock time, so the loop is skipped and the
    // run ends with the "no burst" message.
    for (std::int64_t f = 0; f < std::ssize(mono) && !clicks.empty(); ++f) {
        if (std::abs(mono[std::size_t(f)]) < 0.05f) {
            continue;
        }
        if (f - quietSince > kRate / 10) {
            // Frames are placed on the clock relative to the first click: an onset 88,200 frames
            // after it was heard two seconds after clickHeard.
            const auto heard =
                clickHeard + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                 static_cast<double>(f - clicks.front()) / kRate));
            const auto nearest =
                std::min_element(readings.begin(), readings.end(), [&](const auto& a, const auto& b) {
                    return std::abs((a.at - heard).count()) < std::abs((b.at - heard).count());
                });
            // Onsets are matched to bursts by order alone: the first is taken as second 1, the
            // next as second 2. The threshold and the gap must therefore give exactly one onset
            // per burst, or later offsets shift by whole seconds.
            const double burst = static_cast<double>(offsets.size() + 1);
            // Positive when the player reports a position ahead of the sound: 3.012 read at the
            // third burst gives 0.012, or 12 ms.
            offsets.push_back(nearest->position - burst);
        }
        // Moved on at every loud frame, not only at onsets, so the gap is measured from the end of
        // a burst.
        quietSince = f;
    }
    if (offsets.empty()) {
        std::fprintf(stderr, "no burst was heard\n");
        return 1;
    }
    // Absolute values keep early and late errors from cancelling: +5 ms and -5 ms give a mean of 5
    // here, while the signed mean is 0 and shows only a steady lead or lag.
    std::vector<double> magnitudes(offsets.size());
    std::transform(offsets.begin(), offsets.end(), magnitudes.begin(), [](double o) { return std::abs(o); });
    const double mean =
        std::accumulate(magnitudes.begin(), magnitudes.end(), 0.0) / static_cast<double>(magnitudes.size());
    const double signedMean =
        std::accumulate(offsets.begin(), offsets.end(), 0.0) / static_cast<double>(offsets.size());
    std::sort(costs.begin(), costs.end());
    // Needs the costs sorted first; with 1,001 reads a share of 0.5 picks index 500, the middle
    // one.
    const auto at = [&](double share) {
        return costs[static_cast<std::size_t>(share * static_cast<double>(costs.size() - 1))];
    };
    std::printf("bursts heard %zu of %d\n", offsets.size(), kBursts);
    std::printf("reported - heard: mean |offset| %.1f ms (signed %.1f ms), worst %.1f ms\n", mean * 1000,
                signedMean * 1000, *std::max_element(magnitudes.begin(), magnitudes.end()) * 1000);
    std::printf("one position read: p50 %.2f us, p99 %.2f us, max %.2f us over %zu reads\n", at(0.5),
                at(0.99), costs.back(), costs.size());
    return 0;
}
