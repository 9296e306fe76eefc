// How the playback stream splits its buffer with the sound server's sink, read from a private
// server while a tone plays: what the server spends on the stream follows how often its sink wakes,
// so the sink must keep its share of the buffer, and the whole of it must stay what rides out a busy
// machine. And what samples the stream hands each kind of sink: the sink's own 16-bit ones where it
// takes them as they are, floats everywhere else, and a 16-bit signal heard unchanged either way.
#include "audio/output/PulseOutputBackend.h"

#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulseOutputTest.h"
#include "support/SyntheticDecoder.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    EXPECT_GE(stream + *sink, 0.580);
    EXPECT_LE(stream + *sink, 0.620);
}

TEST_F(PulseOutputBackendIntegrationTest, TheServerAsksForDataAboutOncePerSinkLatency) {
    output->resetStatistics();
    const double before = player->currentTime();
    QThread::msleep(3000);
    const std::uint64_t callbacks = output->statistics().callbacks;
    // One request per 200 ms: 15 in 3 s. A request per small piece of the sink's read would be
    // several times as many, each a wake-up of the server too.
    EXPECT_GE(callbacks, 8u) << "the stream is fed";
    EXPECT_LE(callbacks, 25u) << "the stream is fed in few large writes";
    EXPECT_GT(player->currentTime() - before, 2.5) << "it played on throughout";
}

// A second of two sweeps, one per channel, on 16-bit steps from full scale down (-32768 included):
// it never repeats, so the recording lines up one way only.
std::vector<float> sixteenBitSweeps() {
    std::vector<float> samples;
    double phases[2] = {0.3, 1.1};
    for (int i = 0; i < kRate; ++i) {
        for (int c = 0; c < 2; ++c) {
            phases[c] += 2 * M_PI * (200.0 + 3000.0 * i / kRate * (c + 1)) / kRate;
            const double level = i == 0 ? -1.0 : 0.999 * std::sin(phases[c]);
            samples.push_back(static_cast<float>(std::floor(level * 32768) / 32768));
        }
    }
    return samples;
}

struct SinkKind {
    const char* format;
    int rate;
    const char* streamFormat; // what the stream should hand the sink
    bool heardExactly;        // no resampler between the two
};

class PulseOutputSampleFormatTest : public ::testing::TestWithParam<SinkKind> {
protected:
    void SetUp() override {
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(server.start());
    }

    void loadSink(const QString& name, const QString& format, int rate) {
        ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=" + name, "format=" + format,
                                QStringLiteral("rate=%1").arg(rate)}),
                  0);
    }

    // A player playing `samples` through an output of its own into `sink` (empty: the default one).
    std::shared_ptr<AudioPlayer> playOn(const QString& sink, std::vector<float> samples) {
        auto created =
            AudioOutput::create(std::make_unique<PulseOutputBackend>(server.address(), sink), kRate);
        EXPECT_TRUE(created.ok()) << created.errorMessage().toStdString();
        if (!created.ok()) {
            return nullptr;
        }
        auto player = AudioPlayer::create(std::move(created).value());
        if (!player->prepare(SyntheticDecoder::make(std::move(samples), kRate, 2)) || !player->resume()) {
            ADD_FAILURE() << "the player did not start";
            return nullptr;
        }
        return player;
    }

    // "<format> on <sink>" of the player's stream (the recorder has one too), from the server's listing.
    QString streamSpec() const {
        QString text;
        server.pactl({"list", "sink-inputs"}, &text);
        QString ours;
        for (const QString& block : text.split(QStringLiteral("Sink Input #"))) {
            if (block.contains(QStringLiteral("media.name = \"Velmora playback\""))) {
                ours = block;
            }
        }
        const QString format = QRegularExpression(R"(Sample Specification: (\S+))").match(ours).captured(1);
        const QString sink = QRegularExpression(R"(Sink: (\d+))").match(ours).captured(1);
        QString sinks;
        server.pactl({"list", "short", "sinks"}, &sinks);
        for (const QString& line : sinks.split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.size() > 1 && fields[0] == sink) {
                return format + " on " + fields[1];
            }
        }
        return format + " on no sink";
    }

    PrivatePulseServer server;
};

TEST_P(PulseOutputSampleFormatTest, TheStreamHandsTheSinkWhatItTakesAndASixteenBitSignalIsHeardUnchanged) {
    const SinkKind kind = GetParam();
    loadSink("kind", kind.format, kind.rate);
    MonitorRecorder recorder(server.address(), "kind", kRate);
    ASSERT_TRUE(recorder.start());
    const std::vector<float> sweeps = sixteenBitSweeps();
    const std::shared_ptr<AudioPlayer> player = playOn("kind", sweeps);
    ASSERT_TRUE(player);
    QThread::msleep(500);
    EXPECT_EQ(streamSpec().toStdString(), std::string(kind.streamFormat) + " on kind");
    QThread::msleep(1500); // the second has been heard
    recorder.stop();
    if (!kind.heardExactly) {
        return;
    }
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> heard = recorder.channel(c);
        const auto first = std::find(heard.begin(), heard.end(), -1.0f);
        ASSERT_NE(first, heard.end()) << "the signal was heard on channel " << c;
        ASSERT_GE(heard.end() - first, kRate) << "all of it";
        int differing = 0;
        for (int i = 0; i < kRate; ++i) {
            differing += first[i] != sweeps[static_cast<std::size_t>(2 * i + c)];
        }
        EXPECT_EQ(differing, 0) << "samples changed on the way, channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, PulseOutputSampleFormatTest,
    ::testing::Values(SinkKind{"s16le", kRate, "s16le", true},
                      SinkKind{"float32le", kRate, "float32le", true},
                      SinkKind{"s32le", kRate, "float32le", true},
                      SinkKind{"s16le", 48000, "float32le", false}),
    [](const auto& info) {
        return QStringLiteral("%1_%2").arg(info.param.format).arg(info.param.rate).toStdString();
    });

// A sink the server remembers for the program gets the stream whatever was asked for: the stream
// then hands that sink what it takes.
TEST_F(PulseOutputSampleFormatTest, AStreamTheServerPutsOnAnotherSinkTakesThatSinksSamples) {
    ASSERT_EQ(server.pactl({"load-module", "module-stream-restore"}), 0);
    loadSink("wide", "s32le", kRate);
    ASSERT_EQ(server.pactl({"set-default-sink", "private"}), 0);
    const std::vector<float> tone = SyntheticDecoder::sine(10 * kRate, 2, kRate, 440, 0.3);
    {
        const std::shared_ptr<AudioPlayer> player = playOn({}, tone);
        ASSERT_TRUE(player);
        QThread::msleep(300);
        ASSERT_EQ(streamSpec().toStdString(), "s16le on private") << "the default sink, 16-bit";
        QString inputs;
        server.pactl({"list", "short", "sink-inputs"}, &inputs);
        ASSERT_EQ(server.pactl({"move-sink-input", inputs.section('\t', 0, 0), "wide"}), 0);
        QThread::msleep(300);
        player->stop();
    }
    const std::shared_ptr<AudioPlayer> player = playOn({}, tone);
    ASSERT_TRUE(player);
    QThread::msleep(300);
    EXPECT_EQ(streamSpec().toStdString(), "float32le on wide");
}

} // namespace
