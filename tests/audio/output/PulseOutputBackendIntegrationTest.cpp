// How the playback stream splits its buffer with the sound server's sink, read from a private
// server while a tone plays: what the server spends on the stream follows how often its sink wakes,
// so the sink must be given most of the buffer, and the whole of it must stay what rides out a busy
// machine.
#include "audio/output/PulseOutputBackend.h"

#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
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
        auto created =
            AudioOutput::create(std::make_unique<PulseOutputBackend>(server.address(), "private"), kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value();
        player = AudioPlayer::create(output);
        ASSERT_TRUE(player->prepare(SyntheticDecoder::make(SyntheticDecoder::sine(20 * kRate, 2, kRate, 440, 0.3))));
        ASSERT_TRUE(player->resume());
        QThread::msleep(1500); // past the start, where the server fills the whole buffer at once
    }

    QString listing(const char* what) const {
        QString text;
        server.pactl({"list", what}, &text);
        return text;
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
