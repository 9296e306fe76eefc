/*
 * Plays through a PulseAudio server and judges the result by recording the sink, so pitch, level,
 * pause, volume and seek are checked as they would be heard. The fixture gives each test its own
 * null sink and an output bound to it; tests start a player, wait with advances() until its
 * position moves, then measure a take with record(). The last test runs a private server that it
 * stops and starts again, to see the output report the loss and recover. All of them skip where no
 * sound server is available.
 */
#include "audio/output/AudioOutput.h"

#include "audio/engine/AudioPlayer.h"
#include "audio/output/PulseOutputBackend.h"
#include "support/AudioFixtures.h"
#include "support/PrivateNullSink.h"
#include "support/PrivatePulseServer.h"
#include "support/SinkRecorder.h"
#include "support/SyntheticDecoder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int kRate = 44100;

// A sine whose first half is at `first` Hz and second half at `second` Hz.
std::vector<float> twoTones(double seconds, double first, double second, double amplitude) {
    // Frames per half: for 8 seconds 8 * 44100 / 2 = 176400, so the pitch changes at 4 s.
    const auto half = static_cast<std::int64_t>(seconds * kRate / 2);
    std::vector<float> a = SyntheticDecoder::sine(half, 2, kRate, first, amplitude);
    const std::vector<float> b = SyntheticDecoder::sine(half, 2, kRate, second, amplitude);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Polls: a fresh null sink may take a moment before it consumes.
bool advances(const AudioPlayer& player, double seconds, double timeout) {
    // Progress counts from the position at the time of the call, so this also works after a pause
    // or a seek.
    const double start = player.currentTime();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        if (player.currentTime() > start + seconds) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

class AudioOutputIntegrationTest : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the tests can use
    // `output` without checking it.
    void SetUp() override {
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        // A sink of our own, so tests running side by side never hear each other.
        ASSERT_TRUE(sink.load());
        auto created = AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink.name()));
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value();
    }

    // Records what the sink plays for `seconds` and measures it.
    SinkRecorder::Measurement record(double seconds) {
        // The counter gives each take its own file, so a later recording never overwrites an
        // earlier one.
        const QString path = dir.filePath(QStringLiteral("take%1.wav").arg(++takes));
        SinkRecorder recorder(path);
        EXPECT_TRUE(recorder.start());
        QThread::msleep(static_cast<unsigned long>(seconds * 1000));
        recorder.stop();
        const auto measured = SinkRecorder::measure(path);
        EXPECT_TRUE(measured.has_value());
        // A failed measurement is already recorded above; the default value lets the caller go on
        // without reading an empty optional.
        return measured.value_or(SinkRecorder::Measurement{});
    }

    // Members are destroyed in reverse order, so the fixture lets go of its output before the sink
    // goes away.
    PrivateNullSink sink;
    QTemporaryDir dir;
    int takes = 0;
    std::shared_ptr<AudioOutput> output;
};

TEST_F(AudioOutputIntegrationTest, PlaysAFileThroughTheServerAtItsPitchAndLevel) {
    EXPECT_EQ(output->backendName(), "PulseAudio");
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Flac;
    spec.frames = 4 * kRate;
    spec.frequency = 440;
    spec.amplitude = 0.5;
    const auto file = AudioFixtures::make(spec, dir.path(), QStringLiteral("tone"));
    ASSERT_TRUE(file.has_value());
    auto player = AudioPlayer::create(output);
    ASSERT_TRUE(player->play(QUrl::fromLocalFile(*file)));
    ASSERT_TRUE(advances(*player, 0.05, 10));
    const auto take = record(0.8);
    EXPECT_NEAR(take.roughFrequency, 440, 20);
    EXPECT_NEAR(take.maximumAmplitude, 0.5, 0.05);
    // The RMS of a sine is its amplitude divided by the square root of 2: 0.5 / 1.414 = 0.354.
    EXPECT_NEAR(take.rmsAmplitude, 0.354, 0.05);
    EXPECT_GT(player->currentTime(), 0.5);
}

TEST_F(AudioOutputIntegrationTest, PauseResumeVolumeAndSeekMoveTheRecording) {
    auto player = AudioPlayer::create(output);
    ASSERT_TRUE(player->prepare(SyntheticDecoder::make(twoTones(8, 440, 880, 0.5))));
    ASSERT_TRUE(player->resume());
    ASSERT_TRUE(advances(*player, 0.05, 10));
    EXPECT_NEAR(record(0.5).maximumAmplitude, 0.5, 0.05);

    player->pause();
    // Gives the pause time to take effect before the position is read and the silence is recorded.
    QThread::msleep(200);
    const double pausedAt = player->currentTime();
    EXPECT_LT(record(0.5).maximumAmplitude, 0.01);
    // The position must not have moved at all during the half second of recording.
    EXPECT_DOUBLE_EQ(player->currentTime(), pausedAt);

    ASSERT_TRUE(player->setVolume(0.25f));
    ASSERT_TRUE(player->resume());
    // What the server still buffered from before the pause plays first; measure after it.
    QThread::msleep(500);
    const auto quiet = record(0.5);
    // The signal's 0.5 times the volume of 0.25 is 0.125. The pitch is still 440 Hz because
    // playback has not reached the change at 4 s.
    EXPECT_NEAR(quiet.maximumAmplitude, 0.125, 0.02);
    EXPECT_NEAR(quiet.roughFrequency, 440, 20);

    ASSERT_TRUE(player->setVolume(1.0f));
    // 5 s lies in the second half, so the pitch alone shows whether the seek took effect.
    ASSERT_TRUE(player->seek(5.0));
    QThread::msleep(500);
    const auto high = record(0.5);
    EXPECT_NEAR(high.roughFrequency, 880, 30);
    EXPECT_GT(player->currentTime(), 5.0);
    // The wait and the take last about a second together, so the position should be near 6 s.
    EXPECT_LT(player->currentTime(), 7.0);
}

// Collects the listener's reports under a mutex, as they may arrive on another thread: false for a
// loss, true for a recovery.
struct StreamEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> recovered;

    // Searches the whole history and not just new reports, so one that came before the call still
    // counts. It returns false if none arrives in time.
    bool waitFor(bool state, double seconds) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return std::find(recovered.begin(), recovered.end(), state) != recovered.end();
        });
    }
};

TEST(AudioOutputServerLossTest, TheServerGoingAwayIsAnErrorAndPlaybackResumesWhenItReturns) {
    if (!SinkRecorder::serverAvailable()) {
        GTEST_SKIP() << "no sound server";
    }
    // A server of the test's own, so stopping it does not disturb other users of the sound server.
    PrivatePulseServer server;
    ASSERT_TRUE(server.start());
    auto output = AudioOutput::create(std::make_unique<PulseOutputBackend>(server.address())).value();
    StreamEvents events;
    output->setStreamListener([&](const QString&, bool recovered) {
        std::lock_guard lock(events.mutex);
        events.recovered.push_back(recovered);
        events.changed.notify_all();
    });
    auto player = AudioPlayer::create(output);
    ASSERT_TRUE(
        player->prepare(SyntheticDecoder::make(SyntheticDecoder::sine(20 * kRate, 2, kRate, 440, 0.3))));
    ASSERT_TRUE(player->resume());
    ASSERT_TRUE(advances(*player, 0.1, 10)) << "playing on the private server";

    server.stop();
    ASSERT_TRUE(events.waitFor(false, 10)) << "the loss is reported";
    EXPECT_FALSE(output->isStreamHealthy());
    // Nothing waits on the dead server: the controls answer at once.
    const auto before = std::chrono::steady_clock::now();
    player->pause();
    EXPECT_TRUE(player->resume());
    EXPECT_TRUE(player->seek(1.0));
    // The limit covers the three calls together; one that waited for a reply from the stopped
    // server would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));

    // The backend was given the address once, at the start, so recovery relies on the restarted
    // server using the same one.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(events.waitFor(true, 10)) << "the output comes back by itself";
    EXPECT_TRUE(output->isStreamHealthy());
    // The player was resumed and moved to 1 s while the server was down; an advancing position
    // shows that it really plays again.
    EXPECT_TRUE(advances(*player, 0.1, 10)) << "playing again";
}

} // namespace
