// A busy machine must not be heard: a 60 s album of four FLAC pieces of one sweep, chained for a
// gapless hand-over and played through a private sound server while a CPU hog runs on every core,
// is recorded from its null sink and must come out as the unbroken sweep.
#include "audio/engine/AudioPlayer.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/NullOutputBackend.h"
#include "support/AudioFixtures.h"
#include "support/DecodedAudio.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulseServer.h"
#include "support/SignalAnalysis.h"
#include "support/SinkRecorder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kFrames = 60 * kRate;
const std::vector<std::int64_t> kCuts{611111, 1299997, 2003333};

// stress-ng on every core (busy threads of our own where it is missing), for the test's length.
class CpuHog {
public:
    CpuHog() {
        hog_.start(QStringLiteral("stress-ng"),
                   {"--cpu", "0", "--cpu-method", "loop", "--timeout", "120s", "--quiet"});
        if (hog_.waitForStarted(5000)) {
            return;
        }
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stopping_.load(std::memory_order_relaxed)) {
                    spin = spin + 1;
                }
            });
        }
    }
    ~CpuHog() {
        stopping_.store(true);
        for (std::thread& thread : threads_) {
            thread.join();
        }
        if (hog_.state() != QProcess::NotRunning) {
            hog_.terminate();
            if (!hog_.waitForFinished(5000)) {
                hog_.kill();
                hog_.waitForFinished();
            }
        }
    }

private:
    QProcess hog_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
};

TEST(AudioPlayerLoadIntegrationTest, AnAlbumPlaysUnbrokenWhileEveryCoreIsBusy) {
    if (!SinkRecorder::serverAvailable()) {
        GTEST_SKIP() << "no sound server";
    }
    QTemporaryDir dir;
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Wav;
    spec.frames = kFrames;
    spec.signal = AudioFixtures::Signal::Sweep;
    spec.amplitude = 0.6;
    const std::optional<QString> uncut = AudioFixtures::make(spec, dir.path(), "uncut");
    ASSERT_TRUE(uncut.has_value());
    std::vector<std::int64_t> edges{0};
    edges.insert(edges.end(), kCuts.begin(), kCuts.end());
    edges.push_back(kFrames);
    std::vector<QString> pieces;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const QString wav = dir.filePath(QString("piece%1.wav").arg(i));
        pieces.push_back(dir.filePath(QString("piece%1.flac").arg(i)));
        ASSERT_EQ(AudioFixtures::run("sox", {*uncut, wav, "trim", QString::number(edges[i]) + "s",
                                             QString::number(edges[i + 1] - edges[i]) + "s"}),
                  0);
        ASSERT_EQ(AudioFixtures::run("flac", {"-s", "-f", "-o", pieces.back(), wav}), 0);
    }

    PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    auto created = server.openOutput(kRate);
    ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
    const std::shared_ptr<AudioOutput> output = std::move(created).value();
    std::vector<std::shared_ptr<AudioPlayer>> players;
    for (const QString& piece : pieces) {
        auto player = AudioPlayer::create(output);
        ASSERT_TRUE(player->prepare(QUrl::fromLocalFile(piece)));
        if (!players.empty()) {
            ASSERT_TRUE(player->setVolume(0)); // the hand-over gives it the level of the one before
            ASSERT_TRUE(players.back()->setSuccessor(player));
        }
        players.push_back(player);
    }
    MonitorRecorder recorder(server.address(), "private", kRate);
    ASSERT_TRUE(recorder.start());
    {
        CpuHog hog;
        QThread::msleep(1000); // the hog is at full strength before the music starts
        ASSERT_TRUE(players.front()->resume());
        QThread::msleep(static_cast<unsigned long>(kFrames * 1000 / kRate) + 1500);
    }
    recorder.stop();
    // Sound lost with every ring full is the server running out of our stream: the output thread
    // was held off longer than the server's buffer lasts. The server then plays silence and, as it
    // ends, has the sink render again from the new data, over the last frames it had of the old.
    EXPECT_EQ(output->statistics().deviceUnderflows, 0u) << "the server ran out of the stream's data";

    const std::vector<float> reference = DecodedAudio::firstChannel(*uncut);
    const std::vector<float> recorded = recorder.channel(0);
    ASSERT_EQ(std::ssize(reference), kFrames);
    auto loud = [](float v) { return std::abs(v) > 0.05f; };
    const auto onset = std::find_if(recorded.begin(), recorded.end(), loud);
    ASSERT_NE(onset, recorded.end()) << "the album was heard";
    const std::int64_t rough = (onset - recorded.begin()) -
                               (std::find_if(reference.begin(), reference.end(), loud) - reference.begin());
    ASSERT_GE(rough, 0);
    const std::vector<float> fromRough(recorded.begin() + rough, recorded.end());
    const std::int64_t lag = rough + SignalAnalysis::bestLag(reference, fromRough, 2000, 4096, 32);
    ASSERT_GE(std::ssize(recorded), lag + kFrames) << "the whole album was heard";
    EXPECT_LT(SignalAnalysis::longestQuietRun(recorded, lag + 100, lag + kFrames - 100), 8)
        << "no dropout anywhere";
    for (const std::int64_t boundary : kCuts) {
        const std::vector<float> heard(recorded.begin() + lag + boundary - 500,
                                       recorded.begin() + lag + boundary + 500);
        const std::vector<float> meant(reference.begin() + boundary - 500,
                                       reference.begin() + boundary + 500);
        EXPECT_LT(SignalAnalysis::maxDifference(heard, meant), 0.02)
            << "the signal runs on at sample " << boundary;
    }
    // Nothing lost or doubled on the way: the end lines up as the start did.
    const std::vector<float> fromLag(recorded.begin() + lag, recorded.end());
    EXPECT_EQ(SignalAnalysis::bestLag(reference, fromLag, kFrames - 10000, 4096, 64), 0);
    for (const auto& player : players) {
        EXPECT_EQ(player->underrunCount(), 0u);
    }
}

// The decoders' side alone, with an output clocked in real time and no sound server: under the
// same hog, seeks back and forth (each a new generation that empties the ring) and hand-overs to
// players whose decoders have slept on full rings since they were prepared. Once a seek has been
// answered, no ring may run dry while it plays on.
TEST(AudioPlayerLoadIntegrationTest, SeeksAndHandOversUnderLoadNeverRunARingDry) {
    QTemporaryDir dir;
    std::vector<std::shared_ptr<AudioPlayer>> players;
    const std::shared_ptr<AudioOutput> output =
        AudioOutput::create(std::make_unique<NullOutputBackend>(), kRate).value();
    for (int i = 0; i < 3; ++i) {
        AudioFixtures::Spec spec;
        spec.frames = (i == 0 ? 6 : 2) * kRate; // the first one is sought in up to 5 s
        spec.frequency = 300 + 100 * i;
        const std::optional<QString> file = AudioFixtures::make(spec, dir.path(), QString("piece%1").arg(i));
        ASSERT_TRUE(file.has_value());
        auto player = AudioPlayer::create(output);
        ASSERT_TRUE(player->prepare(QUrl::fromLocalFile(*file)));
        if (!players.empty()) {
            ASSERT_TRUE(players.back()->setSuccessor(player));
        }
        players.push_back(player);
    }
    CpuHog hog;
    QThread::msleep(1000);
    ASSERT_TRUE(players.front()->resume());
    for (const double to : {4.0, 1.0, 5.0, 0.5, 3.0}) {
        ASSERT_TRUE(players.front()->seek(to));
        QThread::msleep(200); // what the seek itself may cost has passed
        const std::uint64_t settled = players.front()->underrunCount();
        QThread::msleep(900);
        EXPECT_EQ(players.front()->underrunCount(), settled) << "dry after the seek to " << to << " s";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!players.back()->hasFinished() && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(players.back()->hasFinished()) << "the chain played to its end";
    for (std::size_t i = 1; i < players.size(); ++i) {
        EXPECT_EQ(players[i]->underrunCount(), 0u) << "player " << i;
    }
}

} // namespace
