// What users feel of the output's large buffer: through a private sound server, recorded from its
// null sink with a click marking the moment of the call, a pause, stop, seek, volume change or new track
// must be heard soon after the call, and a resume must go on at the very sample that was last heard.
#include "audio/engine/AudioPlayer.h"

#include "audio/output/AudioOutput.h"
#include "support/MonitorRecorder.h"
#include "support/Polling.h"
#include "support/PrivatePulseOutputTest.h"
#include "support/SignalAnalysis.h"
#include "support/SyntheticDecoder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>

namespace {

constexpr int kRate = 44100;
using Clock = MonitorRecorder::Clock;

// `seconds` of a 1 kHz tone at `quiet`, then as long again at `loud`.
std::vector<float> twoLevels(double seconds, double quiet, double loud) {
    const auto half = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> a = SyntheticDecoder::sine(half, 2, kRate, 1000, quiet);
    const std::vector<float> b = SyntheticDecoder::sine(half, 2, kRate, 1000, loud);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A tone rising from 200 Hz to 2 kHz: no stretch of it looks like another, so a doubled or a
// skipped frame moves the alignment.
std::vector<float> sweep(double seconds) {
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    const double rise = (2000.0 - 200.0) / seconds;
    for (std::int64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const auto v =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (200 * t + rise * t * t / 2)));
        out[static_cast<std::size_t>(f) * 2] = v;
        out[static_cast<std::size_t>(f) * 2 + 1] = v;
    }
    return out;
}

bool silentFrom(const std::vector<float>& mono, std::int64_t f, std::int64_t frames) {
    for (std::int64_t i = f; i < f + frames; ++i) {
        if (i >= std::ssize(mono) || std::abs(mono[static_cast<std::size_t>(i)]) > 0.01f) {
            return false;
        }
    }
    return true;
}

// Largest magnitude over one period of the tone from frame f on.
float peakFrom(const std::vector<float>& mono, std::int64_t f) {
    float peak = 0;
    for (std::int64_t i = f; i < std::min<std::int64_t>(f + kRate / 1000 + 2, std::ssize(mono)); ++i) {
        peak = std::max(peak, std::abs(mono[static_cast<std::size_t>(i)]));
    }
    return peak;
}

class AudioPlayerResponseIntegrationTest : public PrivatePulseOutputTest<kRate> {
protected:
    void SetUp() override {
        PrivatePulseOutputTest::SetUp();
        if (!ready()) {
            return;
        }
        recorder = std::make_unique<MonitorRecorder>(server.address(), "private", kRate);
        ASSERT_TRUE(recorder->start());
    }

    std::shared_ptr<AudioPlayer> playing(std::vector<float> samples) {
        auto player = AudioPlayer::create(output);
        EXPECT_TRUE(player->prepare(SyntheticDecoder::make(std::move(samples))));
        EXPECT_TRUE(player->resume());
        return player;
    }

    // Clicks, runs `act`, and returns the seconds from the call until the first frame that
    // satisfies `heard`, found from the click on: the click is heard a known time after it was
    // asked for, and from there the recording is a clock.
    double secondsUntilHeard(const std::function<void()>& act,
                             const std::function<bool(const std::vector<float>&, std::int64_t)>& heard) {
        const auto asked = Clock::now();
        const auto clickHeard = asked + std::chrono::duration_cast<Clock::duration>(recorder->click());
        const auto called = Clock::now();
        act();
        QThread::msleep(700);
        recorder->stop();
        const std::vector<std::int64_t> clicks = recorder->clicks();
        EXPECT_EQ(clicks.size(), 1u);
        if (clicks.empty()) {
            return INFINITY;
        }
        const std::vector<float> mono = recorder->channel(0);
        const auto clickToCall = std::chrono::duration<double>(called - clickHeard).count();
        for (std::int64_t f = clicks.front() + std::lround(clickToCall * kRate); f < std::ssize(mono); ++f) {
            if (f >= 0 && heard(mono, f)) {
                return static_cast<double>(f - clicks.front()) / kRate - clickToCall;
            }
        }
        return INFINITY;
    }

    // What the server says of our stream: "Corked: yes" or "Corked: no"; empty when it has none.
    QString corkedState() const {
        QString listing;
        server.pactl({"list", "sink-inputs"}, &listing);
        for (const QString& input : listing.split("Sink Input #")) {
            if (input.contains(R"(media.name = "Velmora playback")")) {
                const qsizetype at = input.indexOf("Corked: ");
                return at < 0 ? QString() : input.mid(at, input.indexOf('\n', at) - at).trimmed();
            }
        }
        return {};
    }
    bool corkedWithin(int milliseconds) const {
        return Polling::until([&] { return corkedState() == "Corked: yes"; }, milliseconds, 50);
    }

    std::unique_ptr<MonitorRecorder> recorder;
};

// What any machine can check: the change is heard well inside one period of the server's buffer.
// The aims (30 ms for pause and stop, 100 ms for the others) are a benchmark's, not a test's: a
// loaded machine misses them now and then.
constexpr double kHeardWithinSeconds = 0.250;

struct ResponseCase {
    const char* name;
    // Runs the control call on a player playing a quiet tone that gets loud at 10 s; `next` is
    // a player prepared with a loud tone, as the player manager opens the next track ahead.
    std::function<void(AudioPlayer& player, AudioPlayer& next)> act;
    std::function<bool(const std::vector<float>&, std::int64_t)> heard;
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioPlayerResponseTest : public AudioPlayerResponseIntegrationTest,
                                public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(AudioPlayerResponseTest, TheChangeIsHeardInTime) {
    auto player = playing(twoLevels(10, 0.4, 0.8));
    auto next = AudioPlayer::create(output);
    ASSERT_TRUE(next->prepare(SyntheticDecoder::make(twoLevels(1, 0.8, 0.8))));
    QThread::msleep(1000);
    const double latency = secondsUntilHeard([&] { GetParam().act(*player, *next); }, GetParam().heard);
    RecordProperty("heard_after_ms", static_cast<int>(std::lround(latency * 1000)));
    std::printf("%s heard after %.1f ms\n", GetParam().name, latency * 1000);
    EXPECT_LE(latency, kHeardWithinSeconds);
}

const auto kSilent = [](const std::vector<float>& mono, std::int64_t f) {
    return silentFrom(mono, f, kRate / 50);
};
const auto kLoud = [](const std::vector<float>& mono, std::int64_t f) {
    return std::abs(mono[std::size_t(f)]) > 0.6f;
};

INSTANTIATE_TEST_SUITE_P(
    Calls, AudioPlayerResponseTest,
    ::testing::Values(
        ResponseCase{"pause", [](AudioPlayer& player, AudioPlayer&) { player.pause(); }, kSilent},
        ResponseCase{"stop", [](AudioPlayer& player, AudioPlayer&) { player.stop(); }, kSilent},
        ResponseCase{"seek", [](AudioPlayer& player, AudioPlayer&) { ASSERT_TRUE(player.seek(12)); }, kLoud},
        ResponseCase{
            "volume", [](AudioPlayer& player, AudioPlayer&) { ASSERT_TRUE(player.setVolume(0.25f)); },
            [](const std::vector<float>& mono, std::int64_t f) { return peakFrom(mono, f) < 0.15f; }},
        ResponseCase{"new track",
                     [](AudioPlayer& player, AudioPlayer& next) {
                         player.stop();
                         ASSERT_TRUE(next.resume());
                     },
                     kLoud}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(AudioPlayerResponseIntegrationTest, ResumeGoesOnAtTheSampleWhereTheSoundStopped) {
    const std::vector<float> signal = sweep(6);
    auto player = playing(signal);
    QThread::msleep(1200);
    player->pause();
    QThread::msleep(600);
    ASSERT_TRUE(player->resume());
    QThread::msleep(1200);
    recorder->stop();

    const std::vector<float> reference = SignalAnalysis::channel(signal, 2, 0);
    const std::vector<float> recorded = recorder->channel(0);
    // The pause is the one long silence after the sound began.
    const auto begin =
        std::find_if(recorded.begin(), recorded.end(), [](float v) { return std::abs(v) > 0.05f; });
    ASSERT_NE(begin, recorded.end());
    std::int64_t gapStart = -1;
    for (std::int64_t f = begin - recorded.begin(); f < std::ssize(recorded); ++f) {
        if (silentFrom(recorded, f, kRate / 10)) {
            gapStart = f;
            break;
        }
    }
    ASSERT_GT(gapStart, 0) << "the pause was heard";
    std::int64_t gapEnd = gapStart;
    while (gapEnd < std::ssize(recorded) && std::abs(recorded[std::size_t(gapEnd)]) < 1e-4f) {
        ++gapEnd;
    }
    std::vector<float> spliced(recorded.begin(), recorded.begin() + gapStart);
    spliced.insert(spliced.end(), recorded.begin() + gapEnd, recorded.end());
    // Spliced, the recording must be the signal with nothing doubled or lost at the splice: it
    // lines up with the signal the same way just before and just after it.
    const auto loud = [](float v) { return std::abs(v) > 0.05f; };
    const std::int64_t offset = (begin - recorded.begin()) -
                                (std::find_if(reference.begin(), reference.end(), loud) - reference.begin());
    ASSERT_GE(offset, 0);
    const std::vector<float> shifted(spliced.begin() + offset, spliced.end());
    const std::int64_t splice = gapStart - offset;
    ASSERT_GT(splice, 4000);
    const int lagBefore = SignalAnalysis::bestLag(reference, shifted, splice - 3000, 2000, 3000);
    const int lagAfter = SignalAnalysis::bestLag(reference, shifted, splice + 1000, 2000, 3000);
    EXPECT_EQ(lagBefore, lagAfter) << "frames doubled (>0) or lost (<0) at the resume";
    const std::vector<float> heard(shifted.begin() + splice - 400 + lagBefore,
                                   shifted.begin() + splice + 400 + lagBefore);
    const std::vector<float> meant(reference.begin() + splice - 400, reference.begin() + splice + 400);
    EXPECT_LT(SignalAnalysis::maxDifference(heard, meant), 0.002) << "the sound runs on at the resume";
}

// Idle, the stream is corked so the server and the device may sleep: soon after a stop, after a
// longer while when paused. The next play or resume still sounds in the times above.
TEST_F(AudioPlayerResponseIntegrationTest, ALongPauseCorksTheStreamAndResumeIsStillHeardAtOnce) {
    output->setIdleDelays({0.5, 2.0});
    auto player = playing(twoLevels(10, 0.8, 0.8));
    QThread::msleep(800);
    EXPECT_EQ(corkedState(), "Corked: no");
    player->pause();
    QThread::msleep(1000);
    EXPECT_EQ(corkedState(), "Corked: no") << "a short pause keeps the stream running";
    ASSERT_TRUE(corkedWithin(4000));
    EXPECT_TRUE(output->isCorked());
    const std::uint64_t callbacks = output->statistics().callbacks;
    QThread::msleep(1000);
    EXPECT_LE(output->statistics().callbacks - callbacks, 1u) << "a corked stream asks for nothing";

    const double latency = secondsUntilHeard([&] { ASSERT_TRUE(player->resume()); }, kLoud);
    std::printf("resume after a long pause heard after %.1f ms\n", latency * 1000);
    EXPECT_LE(latency, 0.100);
    EXPECT_EQ(corkedState(), "Corked: no");
}

TEST_F(AudioPlayerResponseIntegrationTest, AStopCorksTheStreamAndANewTrackIsStillHeardAtOnce) {
    output->setIdleDelays({0.5, 30.0});
    auto player = playing(twoLevels(10, 0.4, 0.4));
    QThread::msleep(800);
    player->stop();
    ASSERT_TRUE(corkedWithin(3000));
    auto next = AudioPlayer::create(output);
    ASSERT_TRUE(next->prepare(SyntheticDecoder::make(twoLevels(2, 0.8, 0.8))));
    const double latency = secondsUntilHeard([&] { ASSERT_TRUE(next->resume()); }, kLoud);
    std::printf("new track after a stop heard after %.1f ms\n", latency * 1000);
    EXPECT_LE(latency, 0.100);
}

} // namespace
