// How the playback stream splits its buffer with the sound server's sink, read from a private
// server while a tone plays: what the server spends on the stream follows how often its sink wakes,
// so the sink must keep its share of the buffer, and the whole of it must stay what rides out a busy
// machine.
#include "audio/output/PulseOutputBackend.h"

#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "support/PrivatePulseOutputTest.h"
#include "support/SyntheticDecoder.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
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

class PulseOutputBackendIntegrationTest : public PrivatePulseOutputTest<kRate> {
protected:
    void SetUp() override {
        PrivatePulseOutputTest::SetUp();
        if (!ready()) {
            return;
        }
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

    std::shared_ptr<AudioPlayer> player;
};

TEST_F(PulseOutputBackendIntegrationTest, TheSinkHoldsItsShareOfTheBufferAndTheWholeStaysAsLong) {
    const std::optional<double> sink = microseconds(listing("sinks"), R"(configured (\d+) usec)");
    ASSERT_TRUE(sink.has_value());
    // 100 ms of sink; a shorter one costs the server several times as much.
    EXPECT_GE(*sink, 0.090) << "the sink's latency";
    // The stream's queue at its fullest over a few of the server's requests (a reading taken while a
    // busy machine held our thread off says nothing of the split), and the sink's together: what
    // plays on while our thread is held off.
    double stream = 0;
    for (int i = 0; i < 12; ++i) {
        stream = std::max(stream,
                          microseconds(listing("sink-inputs"), R"(Buffer Latency: (\d+) usec)").value_or(0));
        QThread::msleep(25);
    }
    EXPECT_GE(stream + *sink, 0.380);
    EXPECT_LE(stream + *sink, 0.420);
}

TEST_F(PulseOutputBackendIntegrationTest, TheServerAsksForDataAboutOncePerSinkLatency) {
    output->resetStatistics();
    const double before = player->currentTime();
    QThread::msleep(3000);
    const std::uint64_t callbacks = output->statistics().callbacks;
    // One request per sink wake-up (100 ms): 30 in 3 s. A request per small piece of the sink's read
    // would be several times as many, each a wake-up of the server too.
    EXPECT_GE(callbacks, 15u) << "the stream is fed";
    EXPECT_LE(callbacks, 45u) << "the stream is fed in few large writes";
    EXPECT_GT(player->currentTime() - before, 2.5) << "it played on throughout";
}

} // namespace
