/*
 * Checks the output's mixing, hand-over, resampling and backend opening without a sound device.
 * Most tests use an offline backend that renders when renderOffline() is called, so the test
 * decides how many frames pass and can compare samples; one uses a null backend that renders on
 * its own thread. SplitPlayback cuts a signal into chained players for the hand-over tests, and
 * CountingBackend shows when a deferred output opens its backend or falls back.
 */
#include "audio/output/AudioOutput.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioPlayer.h"
#include "audio/output/NullOutputBackend.h"
#include "audio/output/OfflineOutputBackend.h"
#include "support/RecordingPlayerDelegate.h"
#include "support/SyntheticDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

namespace {

using Kind = RecordingPlayerDelegate::Kind;

// value() is taken unchecked: the offline backend is expected to open at any rate asked of it
// here.
std::shared_ptr<AudioOutput> offlineOutput(double rate) {
    return AudioOutput::create(std::make_unique<OfflineOutputBackend>(), rate).value();
}

// Frames are converted to indices of interleaved stereo samples, so frame 7777 starts at index
// 15554. `toFrame` is exclusive, which lets neighbouring pieces share a cut without sharing a
// frame.
std::vector<float> slice(const std::vector<float>& samples, std::int64_t fromFrame, std::int64_t toFrame) {
    return {samples.begin() + fromFrame * 2, samples.begin() + toFrame * 2};
}

// Three players over consecutive pieces of one signal, chained as current + prepared successors.
struct SplitPlayback {
    std::vector<std::shared_ptr<AudioPlayer>> players;

    SplitPlayback(const std::shared_ptr<AudioOutput>& output, const std::vector<float>& signal, int rate,
                  const std::vector<std::int64_t>& cuts, RecordingPlayerDelegate& delegate) {
        std::int64_t from = 0;
        std::vector<std::int64_t> ends = cuts;
        // The signal's end closes the last piece: cuts 7777 and 19001 of 30000 frames give 0 to
        // 7777, 7777 to 19001 and 19001 to 30000.
        ends.push_back(static_cast<std::int64_t>(signal.size()) / 2);
        for (std::int64_t to : ends) {
            auto player = AudioPlayer::create(output);
            player->setDelegate(&delegate);
            EXPECT_TRUE(player->prepare(SyntheticDecoder::make(slice(signal, from, to), rate, 2)));
            // Offline rendering runs faster than real time, so without this wait it could overtake
            // the decoder and leave gaps that have nothing to do with the hand-over.
            player->waitForBufferedAudio(5);
            if (!players.empty()) {
                // The pre-opened next track waits at volume 0, as the player manager leaves it.
                EXPECT_TRUE(player->setVolume(0));
                EXPECT_TRUE(players.back()->setSuccessor(player));
            }
            // Kept here so that the whole chain stays alive as long as this object.
            players.push_back(player);
            from = to;
        }
        // Only the first player is started; the others can sound only if the hand-over starts
        // them.
        EXPECT_TRUE(players.front()->resume());
    }
};

struct CutCase {
    const char* name;
    std::vector<std::int64_t> cuts;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class GaplessHandOverTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(GaplessHandOverTest, ThreeSplitPiecesPlayAsTheUncutSignal) {
    constexpr int kRate = 44100;
    auto output = offlineOutput(kRate);
    RecordingPlayerDelegate delegate;
    const std::vector<float> signal = SyntheticDecoder::countingSignal(30000, 2);
    SplitPlayback playback(output, signal, kRate, GetParam().cuts, delegate);

    // 2000 frames more than the signal holds, so that the silence after its end is rendered too.
    const std::vector<float> out = output->renderOffline(32000);
    ASSERT_TRUE(std::equal(signal.begin(), signal.end(), out.begin()))
        << "PCM identical, no gap, nothing doubled";
    // 30000 stereo frames are 60000 samples; from there on nothing may sound.
    EXPECT_TRUE(std::all_of(out.begin() + 60000, out.end(), [](float v) { return v == 0.0f; }));

    // The events may arrive after the render has returned, so they are waited for. Three players
    // give two hand-overs, as the last has no successor, and three completions.
    ASSERT_TRUE(delegate.waitFor(Kind::HandOver, 0, 2, 5));
    ASSERT_TRUE(delegate.waitFor(Kind::RenderingComplete, 0, 3, 5));
    const auto& p = playback.players;
    EXPECT_EQ(delegate.count(Kind::HandOver, p[0]->key()), 1);
    EXPECT_EQ(delegate.count(Kind::HandOver, p[1]->key()), 1);
    // This player was left at volume 0 while it waited, so 1.0 can only come from the hand-over.
    EXPECT_FLOAT_EQ(p[2]->volume(), 1.0f) << "the successor took over at the ending player's volume";
    for (const auto& player : p) {
        EXPECT_EQ(player->underrunCount(), 0u);
    }
}

// The cuts include a middle piece of only 3 frames (12000 to 12003) and a pair that puts both
// hand-overs within the first 200 frames.
INSTANTIATE_TEST_SUITE_P(Cuts, GaplessHandOverTest,
                         ::testing::Values(CutCase{"Arbitrary", {7777, 19001}},
                                           CutCase{"OnBlockEdges", {4096, 8192}},
                                           CutCase{"TinyMiddle", {12000, 12003}},
                                           CutCase{"InsideOneChunk", {100, 200}}),
                         [](const auto& info) { return info.param.name; });

TEST(AudioOutputTest, AHandOverThroughTheResamplerLosesAndDoublesNothing) {
    constexpr int kRate = 44100;
    constexpr std::int64_t kFrames = 30000;
    auto output = offlineOutput(48000);
    RecordingPlayerDelegate delegate;
    const std::vector<float> signal = SyntheticDecoder::sine(kFrames, 2, kRate, 1000, 0.5);
    SplitPlayback playback(output, signal, kRate, {9999, 20001}, delegate);

    const std::vector<float> out = output->renderOffline(36000);
    // A lost or doubled block would break the sine. Each piece has its own resampler, so at a
    // junction the successor's first sample may sit up to one output sample off the ideal phase.
    const std::int64_t expected = kFrames * 48000 / kRate;
    float largestStep = 0;
    std::int64_t where = 0;
    // Stops 50 frames before the expected end, so the step from the sine into silence is not taken
    // for a fault.
    for (std::int64_t f = 1; f < expected - 50; ++f) {
        const float step = std::abs(out[f * 2] - out[(f - 1) * 2]);
        if (step > largestStep) {
            largestStep = step;
            where = f;
        }
    }
    // A clean 1000 Hz sine of amplitude 0.5 at 48000 Hz moves at most 0.5 * 2 * pi * 1000 / 48000
    // = 0.065 per frame, so 0.15 leaves room for the small phase offset at a junction.
    EXPECT_LT(largestStep, 0.15f) << "at frame " << where;
    std::int64_t last = 0;
    for (std::int64_t f = 0; f < 36000; ++f) {
        if (std::abs(out[f * 2]) > 1e-3f) {
            last = f;
        }
    }
    // Checks the length as well: a lost block would end the sound before frame 32653 and a doubled
    // one after it.
    EXPECT_NEAR(static_cast<double>(last), static_cast<double>(expected), 60.0);
    EXPECT_TRUE(delegate.waitFor(Kind::HandOver, 0, 2, 5));
}

TEST(AudioOutputTest, EqualRatesPassSamplesThroughAndOtherRatesAreResampled) {
    auto output = offlineOutput(48000);
    const std::vector<float> signal = SyntheticDecoder::sine(24000, 2, 48000, 440, 0.5);
    auto same = AudioPlayer::create(output);
    ASSERT_TRUE(same->prepare(SyntheticDecoder::make(signal, 48000, 2)));
    same->waitForBufferedAudio(5);
    ASSERT_TRUE(same->resume());
    const std::vector<float> out = output->renderOffline(24000);
    // At equal rates the samples must come through bit for bit, with no filter in between.
    EXPECT_TRUE(std::equal(signal.begin(), signal.end(), out.begin()));
    // Keeps the first player out of the second measurement, which uses the same output.
    same->stop();

    // 0.5 s at 24 kHz lasts 0.5 s at 48 kHz, and keeps its pitch (zero crossings per second).
    auto slower = AudioPlayer::create(output);
    ASSERT_TRUE(
        slower->prepare(SyntheticDecoder::make(SyntheticDecoder::sine(12000, 2, 24000, 440, 0.5), 24000, 2)));
    slower->waitForBufferedAudio(5);
    ASSERT_TRUE(slower->resume());
    const std::vector<float> resampled = output->renderOffline(24000);
    int crossings = 0;
    // Leaves out 1000 frames at each end, where the resampler starts and runs out.
    for (std::size_t f = 1000; f < 23000; ++f) {
        crossings += (resampled[f * 2] >= 0) != (resampled[(f - 1) * 2] >= 0) ? 1 : 0;
    }
    // A sine crosses zero twice in each period: 2 * 440 * 22000 / 48000 is about 403.
    EXPECT_NEAR(crossings, 2 * 440 * 22000 / 48000.0, 3);
}

TEST(AudioOutputTest, RunningEnginesAreSummedAndPausedEnginesAreNotRendered) {
    auto output = offlineOutput(44100);
    auto a = AudioPlayer::create(output);
    auto b = AudioPlayer::create(output);
    ASSERT_TRUE(a->prepare(SyntheticDecoder::make(std::vector<float>(20000, 0.25f))));
    ASSERT_TRUE(b->prepare(SyntheticDecoder::make(std::vector<float>(20000, 0.125f))));
    a->waitForBufferedAudio(5);
    b->waitForBufferedAudio(5);
    ASSERT_TRUE(a->resume());
    ASSERT_TRUE(b->resume());
    // Both signals are constant, so it does not matter which sample is read: 0.25 + 0.125 = 0.375.
    EXPECT_FLOAT_EQ(output->renderOffline(10)[4], 0.375f);
    // Pauses the engine and not the player, which is why the player still counts as playing below.
    b->engine().pause();
    EXPECT_FLOAT_EQ(output->renderOffline(10)[4], 0.25f);
    // It was rendered only in the first of the two calls, so its position stands at 10 frames.
    EXPECT_DOUBLE_EQ(b->currentTime(), 10.0 / 44100) << "a paused engine consumes nothing";
    EXPECT_TRUE(b->isPlaying()) << "engine running and player playing are separate";
}

TEST(AudioOutputTest, AStoppedPlayerIsNotHandedOver) {
    auto output = offlineOutput(44100);
    RecordingPlayerDelegate delegate;
    const std::vector<float> signal = SyntheticDecoder::countingSignal(4000, 2);
    SplitPlayback playback(output, signal, 44100, {2000}, delegate);
    // Stopped before anything is rendered. A stop must not count as reaching the end, or the
    // successor would start.
    playback.players[0]->stop();
    const std::vector<float> out = output->renderOffline(5000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_FALSE(playback.players[1]->isPlaying());
}

// The clocked null sink renders on its own thread while players come and go.
TEST(AudioOutputTest, PlayersComeAndGoWhileTheOutputRenders) {
    auto output = AudioOutput::create(std::make_unique<NullOutputBackend>(), 44100).value();
    EXPECT_EQ(output->backendName(), "null");
    // Each player is released at the end of its round while it is still playing. Two rounds in
    // three release it at once and the others after at least 5 ms, so the release meets the render
    // thread at different points.
    for (int i = 0; i < 40; ++i) {
        auto player = AudioPlayer::create(output);
        ASSERT_TRUE(player->prepare(SyntheticDecoder::make(SyntheticDecoder::countingSignal(2000, 2))));
        ASSERT_TRUE(player->resume());
        if (i % 3 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Shows that the render thread really ran; otherwise the loop would have tested nothing.
    EXPECT_GT(output->statistics().callbacks, 0u);
}

// Stands for a sound server: counts the opens asked of it, and can refuse them.
class CountingBackend : public OfflineOutputBackend {
public:
    // The counter is held by reference and must outlive the output that owns this backend. It is
    // atomic because the output may open its backend from another thread.
    CountingBackend(std::atomic<int>& opens, bool refuse, double preferredRate)
        : opens_(opens), refuse_(refuse), preferredRate_(preferredRate) {}
    QString name() const override { return refuse_ ? QStringLiteral("refusing") : QStringLiteral("counting"); }
    double preferredSampleRate() const override { return preferredRate_; }
    Status open(double rate, int channels, Renderer& renderer) override {
        // Counted before the refusal, so failed attempts show up too.
        ++opens_;
        if (refuse_) {
            return Status::failure(QStringLiteral("no server"));
        }
        return OfflineOutputBackend::open(rate, channels, renderer);
    }

private:
    std::atomic<int>& opens_;
    bool refuse_;
    double preferredRate_;
};

TEST(AudioOutputTest, ADeferredOutputOpensItsBackendOnceWhenTheFirstEngineJoins) {
    std::atomic<int> opens = 0;
    std::atomic<int> fallbackOpens = 0;
    auto output = AudioOutput::createDeferred(std::make_unique<CountingBackend>(opens, false, 44100),
                                              std::make_unique<CountingBackend>(fallbackOpens, false, 0), 48000);
    std::this_thread::sleep_for(std::chrono::milliseconds(250)); // the supervisor ticks meanwhile
    // Creating the output and letting time pass must not open anything.
    EXPECT_FALSE(output->isOpened());
    EXPECT_EQ(opens.load(), 0);

    std::vector<std::shared_ptr<AudioPlayer>> players;
    for (int i = 0; i < 2; ++i) {
        players.push_back(AudioPlayer::create(output));
        ASSERT_TRUE(players.back()->prepare(SyntheticDecoder::make(SyntheticDecoder::countingSignal(2000, 2))));
    }
    EXPECT_TRUE(output->isOpened());
    // Two engines have joined, but only the first may open the backend.
    EXPECT_EQ(opens.load(), 1);
    EXPECT_EQ(fallbackOpens.load(), 0);
    // The opened backend's preferred 44100 wins over the 48000 passed to createDeferred().
    EXPECT_EQ(output->sampleRate(), 44100);
    EXPECT_EQ(output->backendName(), "counting");
}

TEST(AudioOutputTest, ADeferredOutputWhoseBackendRefusesFallsBackAtItsRate) {
    std::atomic<int> opens = 0;
    std::atomic<int> fallbackOpens = 0;
    auto output = AudioOutput::createDeferred(std::make_unique<CountingBackend>(opens, true, 44100),
                                              std::make_unique<CountingBackend>(fallbackOpens, false, 0), 48000);
    EXPECT_EQ(output->sampleRate(), 48000); // asking for the rate opens it
    // Only a backend that does not refuse is called "counting", so the name shows that the
    // fallback is in use.
    EXPECT_EQ(output->backendName(), "counting");
    EXPECT_EQ(opens.load(), 1);
    EXPECT_EQ(fallbackOpens.load(), 1);
    EXPECT_TRUE(output->isStreamHealthy());

    auto player = AudioPlayer::create(output);
    ASSERT_TRUE(player->prepare(SyntheticDecoder::make(SyntheticDecoder::countingSignal(2000, 2), 48000, 2)));
    player->waitForBufferedAudio(5);
    ASSERT_TRUE(player->resume());
    const std::vector<float> rendered = output->renderOffline(1000);
    // Index 1998 is the left sample of frame 999, the last one rendered, so the engine was still
    // sounding at the end.
    EXPECT_NE(rendered[1998], 0.0f) << "the fallback renders the engine";
    // Neither the joining engine nor the rendering may lead to a second attempt.
    EXPECT_EQ(opens.load(), 1) << "the refusing backend is not asked again";
}

} // namespace
