/*
 * Steps players through an offline output, where renderOffline pulls a chosen number of frames, so
 * time advances by frame counts and samples can be compared for equality without a sound device.
 * Decoded audio is buffered ahead of the renderer, passes through the player's engine and mixer,
 * and comes back as interleaved stereo floats. The usual order is prepare, wait for buffered
 * audio, resume, render; a seek calls for another wait, because rendering does not wait for the
 * decoder. End, error and reconfigure reports reach the shared delegate from another thread, so
 * tests wait for them with a time-out before counting.
 */
#include "audio/engine/AudioPlayer.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "audio/decoders/AudioDecoder.h"
#include "support/AudioFixtures.h"
#include "support/RecordingPlayerDelegate.h"
#include "support/SyntheticDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

constexpr int kRate = 44100;
using Kind = RecordingPlayerDelegate::Kind;

// The default rate is the one the tests use to turn frames into seconds, so a signal at kRate
// reaches the buffer frame for frame and can be compared exactly.
std::shared_ptr<AudioOutput> offlineOutput(double rate = kRate) {
    return AudioOutput::create(std::make_unique<OfflineOutputBackend>(), rate).value();
}

// Frame f of a stereo output buffer, left channel.
float left(const std::vector<float>& out, std::int64_t frame) {
    // Samples are interleaved, so the left one of frame 1999 is at index 3998.
    return out[static_cast<std::size_t>(frame * 2)];
}

class AudioPlayerTest : public ::testing::Test {
protected:
    // Takes the samples by value, so a test can pass its signal and still hold it as the
    // reference. The checks are EXPECT because ASSERT returns without a value and cannot be used
    // in a function that returns one.
    std::shared_ptr<AudioPlayer> prepared(std::vector<float> samples,
                                          SyntheticDecoder::Options options = {}) {
        auto player = AudioPlayer::create(output);
        player->setDelegate(&delegate);
        EXPECT_TRUE(player->prepare(SyntheticDecoder::make(std::move(samples), options)));
        // Without this wait the first render could overtake the decoder and give silence where the
        // test expects signal.
        player->waitForBufferedAudio(5);
        return player;
    }

    std::shared_ptr<AudioOutput> output = offlineOutput();
    // Players get this as a plain pointer; as a fixture member it outlives the players that test
    // bodies hold as locals.
    RecordingPlayerDelegate delegate;
    // 20000 frames of two channels are 40000 floats, about 0.45 s; frame f starts at index 2f,
    // which the offsets below rely on.
    std::vector<float> signal = SyntheticDecoder::countingSignal(20000, 2);
};

TEST_F(AudioPlayerTest, PlaysEveryDecodedFrameUntouchedAndReportsTheEnd) {
    auto player = prepared(signal);
    ASSERT_TRUE(player->resume());
    EXPECT_TRUE(player->isPlaying());
    // Asks for 2000 frames more than the signal has: of the 44000 floats returned, the first 40000
    // must be the signal and the last 4000 zero.
    const std::vector<float> out = output->renderOffline(22000);
    EXPECT_TRUE(std::equal(signal.begin(), signal.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 40000, out.end(), [](float v) { return v == 0.0f; }));
    // The position counts frames of the file, not frames rendered, so it stops at 20000 / 44100
    // although 22000 were pulled.
    EXPECT_DOUBLE_EQ(player->currentTime(), 20000.0 / kRate);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(delegate.waitFor(Kind::RenderingComplete, player->key(), 1, 5));
    const auto reports = delegate.reports();
    EXPECT_FALSE(reports.front().onMainThread) << "reports come from the event thread, not the renderer";
    // Running out of frames at the end of the file must not count as an underrun.
    EXPECT_EQ(player->underrunCount(), 0u);
}

TEST_F(AudioPlayerTest, APreparedPlayerStaysSilentUntilResumed) {
    auto player = prepared(signal);
    EXPECT_FALSE(player->isPlaying());
    // The engine runs from prepare on, while playing is a separate state. The 3000 silent frames
    // therefore must not use up any signal: the position stays 0 and the first frame heard after
    // resume is frame 0.
    EXPECT_TRUE(player->engine().isRunning());
    const std::vector<float> silent = output->renderOffline(3000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    ASSERT_TRUE(player->resume());
    const std::vector<float> out = output->renderOffline(100);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), signal.begin()));
}

TEST_F(AudioPlayerTest, PauseHoldsThePositionAndResumeGoesOnFromIt) {
    auto player = prepared(signal);
    ASSERT_TRUE(player->resume());
    (void)output->renderOffline(1000);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    const std::vector<float> paused = output->renderOffline(500);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0.0f; }));
    EXPECT_DOUBLE_EQ(player->currentTime(), 1000.0 / kRate);
    ASSERT_TRUE(player->resume());
    const std::vector<float> out = output->renderOffline(10);
    // Index 2000 is frame 1000, where the pause began; the 500 frames rendered during the pause
    // are not skipped.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), signal.begin() + 2000));
}

TEST_F(AudioPlayerTest, ASeekNeverPlaysStaleFrames) {
    auto player = prepared(signal);
    ASSERT_TRUE(player->resume());
    (void)output->renderOffline(500);
    ASSERT_TRUE(player->seek(0.25));
    // The new position is reported at once, before anything is rendered from it.
    EXPECT_NEAR(player->currentTime(), 0.25, 1e-9);
    player->waitForBufferedAudio(5);
    const std::vector<float> out = output->renderOffline(200);
    // 0.25 s is frame 11025, so the comparison starts at float 22050.
    const std::int64_t target = std::llround(0.25 * kRate);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), signal.begin() + target * 2));
}

TEST_F(AudioPlayerTest, ASeekBeforeTheFirstResumeIsHeardAtOnce) {
    // Longer than the ring, so the pre-roll from the start fills it up before the seek.
    const std::vector<float> longer = SyntheticDecoder::countingSignal(3 * kRate + 7, 2);
    auto player = prepared(longer);
    ASSERT_TRUE(player->seek(2.0));
    // Rendering goes on while the player is still held, and the seek must not make it audible.
    const std::vector<float> silent = output->renderOffline(256);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
    player->waitForBufferedAudio(5);
    ASSERT_TRUE(player->resume());
    const std::vector<float> out = output->renderOffline(4096);
    // Two seconds are 88200 frames, index 176400; the 44107 frames left after that cover the 4096
    // compared.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), longer.begin() + 2 * kRate * 2));
    EXPECT_EQ(player->underrunCount(), 0u);
}

// After a seek the wait for buffered audio must not count the blocks of the old position that
// fill the ring: the render that follows would drop them and run dry.
enum class SeekFrom { Playing, Paused, Prepared };

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SeekFrom.
void PrintTo(SeekFrom from, std::ostream* os) {
    *os << (from == SeekFrom::Playing ? "playing" : from == SeekFrom::Paused ? "paused" : "prepared");
}

class AudioPlayerSeekWaitTest : public AudioPlayerTest, public ::testing::WithParamInterface<SeekFrom> {};

TEST_P(AudioPlayerSeekWaitTest, TheWaitReturnsWithTheNewPositionBuffered) {
    // Longer than any ring, so the pre-roll leaves it full of the old position.
    const std::vector<float> longer = SyntheticDecoder::countingSignal(12 * kRate + 7, 2);
    auto player = prepared(longer);
    // Playing and Paused have used up 500 frames before the seek; Prepared has rendered nothing.
    if (GetParam() != SeekFrom::Prepared) {
        ASSERT_TRUE(player->resume());
        (void)output->renderOffline(500);
    }
    if (GetParam() == SeekFrom::Paused) {
        player->pause();
    }
    ASSERT_TRUE(player->seek(9.0));
    // Nothing is rendered between the seek and this wait, so no render has had the chance to clear
    // the old blocks out of the ring.
    player->waitForBufferedAudio(5);
    // In the Playing case this resumes a player that was never paused, which must succeed as well.
    ASSERT_TRUE(player->resume());
    // A whole second, frames 396900 to 440999, is compared, so stale blocks or a gap anywhere in
    // it show up as a mismatch or an underrun.
    const std::vector<float> out = output->renderOffline(kRate);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), longer.begin() + 9 * kRate * 2));
    EXPECT_EQ(player->underrunCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(States, AudioPlayerSeekWaitTest,
                         ::testing::Values(SeekFrom::Playing, SeekFrom::Paused, SeekFrom::Prepared));

TEST_F(AudioPlayerTest, SeekingPastTheEndEndsThePlayer) {
    auto player = prepared(signal);
    ASSERT_TRUE(player->resume());
    // The seek succeeds and is clamped to the end, 20000 / 44100 s, instead of being refused.
    ASSERT_TRUE(player->seek(60));
    EXPECT_NEAR(player->currentTime(), 20000.0 / kRate, 1e-9);
    player->waitForBufferedAudio(5);
    (void)output->renderOffline(100);
    EXPECT_TRUE(delegate.waitFor(Kind::RenderingComplete, player->key(), 1, 5));
    EXPECT_FALSE(player->seek(std::nan("")));
}

// A good FLAC file sought to its very end (a remote's or MPRIS's position past the end is clamped
// there) ends normally, with no report of damage.
TEST_F(AudioPlayerTest, ASeekToTheEndOfAFlacFileEndsItNormally) {
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Flac;
    // Five seconds of frames, so that seek(5.0) below lands on the very end with nothing left to
    // decode.
    spec.frames = 5 * kRate;
    QString error;
    const auto path = AudioFixtures::cached(spec, &error);
    ASSERT_TRUE(path) << error.toStdString();
    auto decoder = AudioDecoder::open(*path);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    auto player = AudioPlayer::create(output);
    player->setDelegate(&delegate);
    ASSERT_TRUE(player->prepare(std::move(decoder).value()));
    player->waitForBufferedAudio(5);
    ASSERT_TRUE(player->resume());
    (void)output->renderOffline(kRate / 2);
    ASSERT_TRUE(player->seek(5.0));
    player->waitForBufferedAudio(5);
    (void)output->renderOffline(100);
    EXPECT_TRUE(delegate.waitFor(Kind::RenderingComplete, player->key(), 1, 30));
    // Counted after the completion has arrived, so an error reported ahead of it would be seen.
    EXPECT_EQ(delegate.count(Kind::Error), 0);
}

TEST_F(AudioPlayerTest, AnEndPositionEndsTheSubTrackExactlyThere) {
    auto player = prepared(signal);
    // Set after the pre-roll, when frames past 12345 may already be buffered; those must still not
    // be heard.
    player->setEndPosition(12345.0 / kRate);
    ASSERT_TRUE(player->resume());
    const std::vector<float> out = output->renderOffline(15000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 12345 * 2, signal.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 12345 * 2, out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_DOUBLE_EQ(player->currentTime(), 12345.0 / kRate);
    EXPECT_TRUE(delegate.waitFor(Kind::RenderingComplete, player->key(), 1, 5));
}

struct VolumeCase {
    float volume;
    bool accepted;
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.volume;
}

class AudioPlayerVolumeTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(AudioPlayerVolumeTest, AcceptsZeroToOneOnly) {
    auto player = AudioPlayer::create(offlineOutput());
    // Starts from 0.3, which is none of the tested values, so a refused call can be seen to leave
    // the old volume in place.
    ASSERT_TRUE(player->setVolume(0.3f));
    EXPECT_EQ(player->setVolume(GetParam().volume).ok(), GetParam().accepted);
    EXPECT_FLOAT_EQ(player->volume(), GetParam().accepted ? GetParam().volume : 0.3f);
}

// NaN needs its own case: it compares false with everything, so a check for below 0 or above 1
// alone would let it through.
INSTANTIATE_TEST_SUITE_P(Volumes, AudioPlayerVolumeTest,
                         ::testing::Values(VolumeCase{0.0f, true}, VolumeCase{0.5f, true},
                                           VolumeCase{1.0f, true}, VolumeCase{-0.01f, false},
                                           VolumeCase{1.01f, false}, VolumeCase{std::nanf(""), false},
                                           VolumeCase{INFINITY, false}));

TEST_F(AudioPlayerTest, TheVolumeScalesTheOutputAfterAShortRamp) {
    // Shares the output but is never resumed, so it adds nothing to the mix.
    auto player = prepared(SyntheticDecoder::sine(20000, 2, kRate, 0, 0) /* silence */);
    auto constant = prepared(std::vector<float>(40000, 0.5f));
    ASSERT_TRUE(constant->resume());
    (void)output->renderOffline(100);
    ASSERT_TRUE(constant->setVolume(0.5f));
    const std::vector<float> out = output->renderOffline(2000);
    float largestStep = 0;
    for (std::int64_t f = 1; f < 2000; ++f) {
        largestStep = std::max(largestStep, std::abs(left(out, f) - left(out, f - 1)));
    }
    // The level falls from 0.5 to 0.25. Applied at once that would be a single step of 0.25; steps
    // below 0.01 mean the change is spread over more than 25 frames.
    EXPECT_LT(largestStep, 0.01f) << "no click";
    EXPECT_FLOAT_EQ(left(out, 1999), 0.25f);
}

TEST_F(AudioPlayerTest, WithoutAFileThereIsNoTimeAndNothingToDo) {
    auto player = AudioPlayer::create(output);
    // -1 stands for no file, as distinct from the 0.0 of a prepared player that has not started.
    EXPECT_EQ(player->currentTime(), -1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->resume());
    EXPECT_FALSE(player->seek(1));
    EXPECT_FALSE(player->play(QUrl(QStringLiteral("https://example.org/a.flac"))));
    EXPECT_FALSE(player->play(QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.flac"))));
}

TEST_F(AudioPlayerTest, APlayerTakesOneFileInItsLife) {
    auto player = prepared(signal);
    EXPECT_FALSE(player->prepare(SyntheticDecoder::make(signal)));
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    // Unlike a pause, a stop is final: resume is refused and the engine no longer runs.
    EXPECT_FALSE(player->resume());
    EXPECT_FALSE(player->engine().isRunning());
}

TEST_F(AudioPlayerTest, TheSourceFeedsMixerBusZeroAtTheFileFormat) {
    auto player = prepared(SyntheticDecoder::countingSignal(1000, 1), {48000, 1, -1, 0});
    const auto point = player->engine().inputConnectionPoint(player->engine().mainMixerNode(), 0);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->node, player->sourceNode());
    // The bus keeps the file's 48000 Hz mono although the output runs at 44100 Hz, so the source
    // itself converts nothing.
    EXPECT_EQ(player->engine().mainMixerNode().inputFormat(0), AudioFormat::float32(48000, 1));
}

TEST_F(AudioPlayerTest, AFailureMidStreamIsReportedOnceAndOtherPlayersGoOn) {
    SyntheticDecoder::Options failing;
    failing.failAtFrame = 5000;
    auto broken = prepared(signal, failing);
    auto healthy = prepared(std::vector<float>(40000, 0.25f));
    ASSERT_TRUE(broken->resume());
    ASSERT_TRUE(healthy->resume());
    const std::vector<float> out = output->renderOffline(8000);
    // Frame 4999 is the last good one, its left sample at index 9998, and the healthy player adds
    // 0.25. From the failure on, that 0.25 must be all that is left.
    EXPECT_FLOAT_EQ(left(out, 4999), signal[9998] + 0.25f);
    EXPECT_FLOAT_EQ(left(out, 6000), 0.25f);
    (void)output->renderOffline(4000);
    // The 4000 extra frames rendered before this give a repeated report the chance to appear. The
    // 12000 rendered in all stay short of the healthy player's 20000, so it must still be playing.
    ASSERT_TRUE(delegate.waitFor(Kind::Error, broken->key(), 1, 5));
    EXPECT_EQ(delegate.count(Kind::Error), 1);
    EXPECT_EQ(delegate.count(Kind::RenderingComplete, broken->key()), 0);
    EXPECT_TRUE(delegate.reports().front().message.contains("Corrupt"));
    EXPECT_FALSE(broken->isPlaying());
    EXPECT_TRUE(healthy->isPlaying());
}

TEST_F(AudioPlayerTest, AnOutputRateChangeAsksEveryPlayerToReconfigure) {
    auto player = prepared(signal);
    ASSERT_TRUE(output->setSampleRate(48000));
    ASSERT_TRUE(delegate.waitFor(Kind::Reconfigure, player->key(), 1, 5));
    // The answer was the mixer, which the source already feeds: the graph stays as it was.
    const auto point = player->engine().inputConnectionPoint(player->engine().mainMixerNode(), 0);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->node, player->sourceNode());
    // Bus 1 must stay empty: reconnecting the source on a fresh bus would show up here.
    EXPECT_FALSE(player->engine().inputConnectionPoint(player->engine().mainMixerNode(), 1).has_value());
}

} // namespace
