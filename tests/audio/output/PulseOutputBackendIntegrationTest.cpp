// How the playback stream splits its buffer with the sound server's sink, read from a private
// server while a tone plays: what the server spends on the stream follows how often its sink wakes,
// so the sink must be given most of the buffer, and the whole of it must stay what rides out a busy
// machine.
#include "audio/output/PulseOutputBackend.h"

#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "support/MonitorRecorder.h"
#include "support/Polling.h"
#include "support/PrivatePulseServer.h"
#include "support/SinkRecorder.h"
#include "support/SyntheticDecoder.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int kRate = 44100;

// The first "<label>: <n> usec" (or "configured <n> usec" after it) in a pactl listing, in seconds.
std::optional<double> microseconds(const QString& listing, const QString& pattern) {
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(listing);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble() / 1e6;
}

class PulseOutputBackendIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(server.start());
        auto created = server.openOutput(kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value();
        player = AudioPlayer::create(output);
        ASSERT_TRUE(
            player->prepare(SyntheticDecoder::make(SyntheticDecoder::sine(20 * kRate, 2, kRate, 440, 0.3))));
        ASSERT_TRUE(player->resume());
        QThread::msleep(1500); // past the start, where the server fills the whole buffer at once
    }

    QString listing(const char* what) const {
        QString text;
        server.pactl({"list", what}, &text);
        return text;
    }
    // What the server holds of the stream: its queue and the sink's latency now, in seconds.
    double held() const {
        const QString input = listing("sink-inputs");
        return microseconds(input, R"(Buffer Latency: (\d+) usec)").value_or(0) +
               microseconds(input, R"(Sink Latency: (\d+) usec)").value_or(0);
    }
    std::optional<double> sinkLatency() const {
        return microseconds(listing("sinks"), R"(configured (\d+) usec)");
    }

    PrivatePulseServer server;
    std::shared_ptr<AudioOutput> output;
    std::shared_ptr<AudioPlayer> player;
};

TEST_F(PulseOutputBackendIntegrationTest, TheSinkHoldsMostOfTheBufferAndTheWholeStaysAsLong) {
    const std::optional<double> sink = microseconds(listing("sinks"), R"(configured (\d+) usec)");
    ASSERT_TRUE(sink.has_value());
    // 100 ms of sink cost the server a third more than what we give it; less, several times more.
    EXPECT_GE(*sink, 0.150) << "the sink's latency";
    const QString input = listing("sink-inputs");
    const std::optional<double> stream = microseconds(input, R"(Buffer Latency: (\d+) usec)");
    ASSERT_TRUE(stream.has_value());
    // The stream's queue and the sink's together: what plays on while our thread is held off.
    EXPECT_GE(*stream + *sink, 0.380);
    EXPECT_LE(*stream + *sink, 0.420);
}

// A recorder asking for 3 ms fragments pulls the sink to 3 ms: the server had taken the sink's share
// off our queue, so the whole buffer would shrink from 400 ms to 230 for as long as it records.
TEST_F(PulseOutputBackendIntegrationTest, AClientPullingTheSinkShortLeavesTheStreamItsWholeBuffer) {
    const double start = player->currentTime();
    {
        MonitorRecorder recorder(server.address(), "private", kRate);
        ASSERT_TRUE(recorder.start());
        ASSERT_LT(sinkLatency().value_or(1), 0.010) << "the recorder pulled the sink short";
        EXPECT_TRUE(Polling::until([&] { return held() >= 0.350; }, 6000, 100))
            << "held " << held() * 1000 << " ms";
        QThread::msleep(2500); // past the next time the stream may ask again
        EXPECT_GE(held(), 0.350) << "the queue keeps the whole buffer while the sink is short";
    }
    // The sink gets its share back, and the queue gives it up again.
    EXPECT_TRUE(
        Polling::until([&] { return sinkLatency().value_or(0) >= 0.150 && held() <= 0.420; }, 8000, 100))
        << "held " << held() * 1000 << " ms, sink " << sinkLatency().value_or(0) * 1000 << " ms";
    EXPECT_EQ(output->statistics().deviceUnderflows, 0u);
    EXPECT_GT(player->currentTime(), start + 2.5) << "it played on throughout";
}

TEST_F(PulseOutputBackendIntegrationTest, TheServerAsksForDataAboutOncePerSinkLatency) {
    output->resetStatistics();
    QThread::msleep(3000);
    const std::uint64_t callbacks = output->statistics().callbacks;
    // One request per sink wake-up (175 ms): 17 in 3 s. A sink of 100 ms makes it 30, and a request
    // per small piece of the sink's read several times as many, each a wake-up of the server too.
    EXPECT_GE(callbacks, 8u) << "the stream is fed";
    EXPECT_LE(callbacks, 24u) << "the stream is fed in few large writes";
    EXPECT_GT(player->currentTime(), 3.5);
}

} // namespace
