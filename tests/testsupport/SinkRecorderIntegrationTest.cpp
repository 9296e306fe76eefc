#include "support/AudioFixtures.h"
#include "support/SinkRecorder.h"
#include "support/TempHome.h"

#include <QThread>

#include <gtest/gtest.h>

// The harness's own sound path: a tone played into the null sink comes back from its monitor.
TEST(SinkRecorderIntegrationTest, RecordsWhatIsPlayedIntoTheNullSink) {
    if (!SinkRecorder::serverAvailable()) {
        GTEST_SKIP() << "no PulseAudio server in this run";
    }
    TempHome home;
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Wav;
    spec.frames = 2 * 44100;
    spec.frequency = 1000;
    const auto tone = AudioFixtures::make(spec, home.workDir(), "tone");
    ASSERT_TRUE(tone);

    SinkRecorder recorder(home.workDir() + "/recorded.wav");
    ASSERT_TRUE(recorder.start());
    ASSERT_EQ(AudioFixtures::run("paplay", {"-d", SinkRecorder::sinkName(), *tone}), 0);
    // parec lags behind the sink on a busy machine; let it catch up before stopping it.
    QThread::msleep(500);
    recorder.stop();

    const auto measured = SinkRecorder::measure(recorder.path());
    ASSERT_TRUE(measured);
    EXPECT_GT(measured->lengthSeconds, 1.0);
    EXPECT_NEAR(measured->maximumAmplitude, 0.5, 0.05);
    EXPECT_NEAR(measured->roughFrequency, 1000, 30);
}
