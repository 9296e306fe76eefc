/*
 * Plays a tone through ALSA's "pulse" device into a private sink of the sound server, records that
 * sink and compares pitch and level with what was played. A second test checks that a device that
 * does not exist is reported as an error. The playback test skips itself where no sound server is
 * available.
 */
#include "audio/output/AlsaOutputBackend.h"

#include "audio/output/AudioOutput.h"
#include "audio/engine/AudioPlayer.h"
#include "support/PrivateNullSink.h"
#include "support/SinkRecorder.h"
#include "support/SyntheticDecoder.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr int kRate = 44100;

// ALSA's "pulse" device goes to the sound server; PULSE_SINK points it at a sink of the test's own.
TEST(AlsaOutputBackendIntegrationTest, PlaysThroughAlsasPulseDeviceIntoTheSink) {
    if (!SinkRecorder::serverAvailable()) {
        GTEST_SKIP() << "no sound server";
    }
    PrivateNullSink sink;
    ASSERT_TRUE(sink.load());
    // Set before the device is first used. The variable belongs to the whole process, so it is
    // removed again at the end.
    qputenv("PULSE_SINK", sink.name().toUtf8());
    ASSERT_TRUE(AlsaOutputBackend::rateRange(QStringLiteral("pulse")).has_value());

    auto created = AudioOutput::create(std::make_unique<AlsaOutputBackend>(QStringLiteral("pulse")), kRate);
    ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
    auto output = std::move(created).value();
    EXPECT_EQ(output->backendName(), "ALSA pulse");
    auto player = AudioPlayer::create(output);
    // Four seconds of tone, enough to outlast the start-up and the 700 ms recording.
    ASSERT_TRUE(
        player->prepare(SyntheticDecoder::make(SyntheticDecoder::sine(4 * kRate, 2, kRate, 660, 0.4))));
    ASSERT_TRUE(player->resume());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Recording starts only once playback moves, so the take does not open with start-up silence;
    // the deadline keeps a stalled device from hanging the test.
    while (player->currentTime() < 0.1 && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }

    QTemporaryDir dir;
    SinkRecorder recorder(dir.filePath(QStringLiteral("alsa.wav")));
    ASSERT_TRUE(recorder.start());
    QThread::msleep(700);
    // Stopped before measuring, so the recorder is no longer writing the file when it is read.
    recorder.stop();
    const auto take = SinkRecorder::measure(dir.filePath(QStringLiteral("alsa.wav")));
    ASSERT_TRUE(take.has_value());
    EXPECT_NEAR(take->roughFrequency, 660, 25);
    EXPECT_NEAR(take->maximumAmplitude, 0.4, 0.05);
    qunsetenv("PULSE_SINK");
}

TEST(AlsaOutputBackendIntegrationTest, ADeviceThatDoesNotExistIsAnError) {
    AlsaOutputBackend backend(QStringLiteral("hw:97,0"));
    EXPECT_FALSE(AlsaOutputBackend::rateRange(QStringLiteral("hw:97,0")).has_value());
    auto created = AudioOutput::create(std::make_unique<AlsaOutputBackend>(QStringLiteral("hw:97,0")), kRate);
    // Constructing the backend does not report the bad name; the failure comes from create(), and
    // its message has to name the device.
    EXPECT_FALSE(created.ok());
    EXPECT_TRUE(created.errorMessage().contains("hw:97,0"));
}

} // namespace
