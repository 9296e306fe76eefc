// An album of three pieces of one signal, played by the player manager through PulseAudio and
// recorded from the sink's monitor: the boundaries between the tracks must not be heard.
#include "support/DecodedAudio.h"
#include "support/PlayerManagerFixture.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/output/PulseOutputBackend.h"
#include "support/PrivateNullSink.h"
#include "support/SignalAnalysis.h"
#include "support/SinkRecorder.h"

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

constexpr std::int64_t kFrames = 158760; // 3.6 s
// Pieces of 57331, 48522 and 52907 frames. Both cuts are odd numbers, so neither can fall on the
// edge of an even-sized block.
const std::vector<std::int64_t> kCuts{57331, 105853};

class PlayerManagerGaplessIntegrationTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        // The base set-up has already run, because the base tear-down follows even when the test
        // is skipped here.
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(sink.load());
        auto created =
            AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink.name()), kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value(); // before the first player(): the manager plays through it
    }

    PrivateNullSink sink;
};

TEST_F(PlayerManagerGaplessIntegrationTest, AnAlbumPlaysWithoutAGapAtItsBoundaries) {
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Wav;
    spec.frames = kFrames;
    spec.signal = AudioFixtures::Signal::Sweep; // never repeats, so the recording lines up one way only
    spec.amplitude = 0.6;
    const std::optional<QString> uncut = AudioFixtures::make(spec, dir.path(), "uncut");
    ASSERT_TRUE(uncut.has_value());
    QList<Track> album;
    std::vector<std::int64_t> edges{0};
    edges.insert(edges.end(), kCuts.begin(), kCuts.end());
    edges.push_back(kFrames);
    // The edges are 0, 57331, 105853 and 158760; each neighbouring pair bounds one piece.
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const QString piece = dir.filePath(QString("piece%1.wav").arg(i));
        const QString flac = dir.filePath(QString("piece%1.flac").arg(i));
        // The "s" suffix makes sox count samples and not seconds, and the second number is a
        // length: the middle piece is "trim 57331s 48522s".
        ASSERT_EQ(AudioFixtures::run("sox", {*uncut, piece, "trim", QString::number(edges[i]) + "s",
                                             QString::number(edges[i + 1] - edges[i]) + "s"}),
                  0);
        // FLAC is lossless, so the decoded pieces in a row are the uncut signal again.
        ASSERT_EQ(AudioFixtures::run("flac", {"-s", "-f", "-o", flac, piece}), 0);
        album << addTrack(QString("part%1").arg(i), flac,
                          static_cast<double>(edges[i + 1] - edges[i]) / kRate);
    }
    player().setGaplessEnabled(true);
    player().setCrossfadeEnabled(false);
    player().setVolume(1.0f);
    queue.setQueue(album, 0);

    // Recording starts before playback, so the album's first sample is in it and the lag found
    // below cannot be negative.
    SinkRecorder recorder(dir.filePath("album.wav"));
    ASSERT_TRUE(recorder.start());
    player().play();
    // Without this wait, the next one could be met by the state from before play() took effect.
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::stopped; }, 15000));
    spin(500); // what the server still holds
    recorder.stop();
    EXPECT_EQ(scalar("SELECT group_concat(completed) FROM play_history"), "1,1,1");

    const std::vector<float> reference = DecodedAudio::firstChannel(*uncut);
    const std::vector<float> recorded = DecodedAudio::firstChannel(recorder.path());
    ASSERT_EQ(std::ssize(reference), kFrames);
    // Line the recording up with the signal: roughly by the first loud sample, then exactly.
    auto loud = [](float v) { return std::abs(v) > 0.05f; };
    const auto onset = std::find_if(recorded.begin(), recorded.end(), loud);
    ASSERT_NE(onset, recorded.end()) << "the album was heard";
    // Both searches use the same threshold, so the difference is the delay. A first loud sample at
    // 5000 in the recording and at 12 in the reference would give 4988.
    const std::int64_t rough = (onset - recorded.begin()) -
                               (std::find_if(reference.begin(), reference.end(), loud) - reference.begin());
    ASSERT_GE(rough, 0);
    const std::vector<float> fromRough(recorded.begin() + rough, recorded.end());
    // The search runs on the recording already shifted by the rough delay, so its result is added
    // to that delay.
    const std::int64_t lag = rough + SignalAnalysis::bestLag(reference, fromRough, 2000, 4096, 32);
    ASSERT_GE(std::ssize(recorded), lag + kFrames);
    for (const std::int64_t boundary : kCuts) {
        // The sweep itself passes through zero, so a few quiet samples in a row are normal; a run
        // of 8 or more counts as a dropout.
        EXPECT_LT(SignalAnalysis::longestQuietRun(recorded, lag + boundary - 2000, lag + boundary + 2000), 8)
            << "no dropout at sample " << boundary;
        // The 1000 samples around the cut are compared by value, which also catches skipped or
        // doubled audio that leaves no silence.
        const std::vector<float> heard(recorded.begin() + lag + boundary - 500,
                                       recorded.begin() + lag + boundary + 500);
        const std::vector<float> meant(reference.begin() + boundary - 500,
                                       reference.begin() + boundary + 500);
        EXPECT_LT(SignalAnalysis::maxDifference(heard, meant), 0.02)
            << "the signal runs on at sample " << boundary;
    }
    // The 100 samples left out at each end keep the silence around the album out of the count.
    EXPECT_LT(SignalAnalysis::longestQuietRun(recorded, lag + 100, lag + kFrames - 100), 8)
        << "no dropout anywhere";
}

} // namespace
