// A track's ReplayGain level holds from its very first sample, however it starts: loaded, handed
// over to gaplessly, or faded in. Rendered offline, so every output sample can be looked at.
#include "support/PlayerManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

using namespace player_fixture;

namespace {

constexpr double kGainDb = -10.0;
constexpr int kFirstFrames = 1024;

enum class Start { Loaded, GaplessNext, CrossfadeIncoming };

struct GainCase {
    const char* name;
    Start start;
};

void PrintTo(const GainCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerManagerFirstSampleGainTest : public PlayerManagerFixture,
                                         public ::testing::WithParamInterface<GainCase> {
protected:
    // A track of the fixture tone (amplitude 0.5) with a track gain of -10 dB.
    Track quieterTrack() {
        AudioMetadata m = TestLibrary::metadata("quiet", "quiet");
        m.filePath = dir.filePath("quiet.flac");
        QFile::copy(sourceFile, m.filePath);
        m.duration = kFileSeconds;
        m.sampleRate = kRate;
        m.replayGainTrackGain = kGainDb;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }

    // A track that comes before it: one second of the tone, or of silence.
    Track leadingTrack(AudioFixtures::Signal signal) {
        AudioFixtures::Spec spec;
        spec.frames = kRate;
        spec.signal = signal;
        const QString path = AudioFixtures::make(spec, dir.path(), "lead").value_or(QString());
        EXPECT_FALSE(path.isEmpty());
        return addTrack("lead", path, 1.0);
    }

    // Renders `frames` output frames in small blocks, each once the players have audio ready.
    std::vector<float> renderFrames(std::int64_t frames) {
        std::vector<float> out;
        while (std::ssize(out) / 2 < frames) {
            for (const auto& p : {player().audioPlayer(), player().nextAudioPlayer()}) {
                if (p) {
                    p->waitForBufferedAudio(5);
                }
            }
            const auto block =
                output->renderOffline(std::min<std::int64_t>(512, frames - std::ssize(out) / 2));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    static float peak(const std::vector<float>& samples, std::int64_t fromFrame, std::int64_t frames) {
        float most = 0;
        for (std::int64_t i = fromFrame * 2; i < (fromFrame + frames) * 2 && i < std::ssize(samples); ++i) {
            most = std::max(most, std::abs(samples[std::size_t(i)]));
        }
        return most;
    }
};

TEST_P(PlayerManagerFirstSampleGainTest, TheFirstSamplesAreAlreadyAtTheTracksGain) {
    const float level = 0.5f * static_cast<float>(std::pow(10.0, kGainDb / 20.0));
    player().setVolume(1.0f);
    player().setReplayGainMode(ReplayGainMode::track);
    const Track quiet = quieterTrack();
    switch (GetParam().start) {
    case Start::Loaded: {
        playAndSettle(quiet);
        EXPECT_NEAR(peak(renderFrames(kFirstFrames), 0, kFirstFrames), level, 0.01f);
        break;
    }
    case Start::GaplessNext: {
        player().setGaplessEnabled(true);
        player().setCrossfadeEnabled(false);
        const Track lead = leadingTrack(AudioFixtures::Signal::Sine);
        queue.setQueue({lead, quiet}, 0);
        playAndSettle(lead);
        ASSERT_TRUE(player().nextAudioPlayer()) << "the next track is opened ahead";
        const std::vector<float> out = renderFrames(kRate + kFirstFrames);
        EXPECT_NEAR(peak(out, kRate - kFirstFrames, kFirstFrames), 0.5f, 0.01f)
            << "the first track at full level";
        EXPECT_NEAR(peak(out, kRate, kFirstFrames), level, 0.01f) << "the next one at its own from its start";
        break;
    }
    case Start::CrossfadeIncoming: {
        // Under silence, whatever is heard is the incoming track: rising from nothing, never above
        // its own level.
        player().setCrossfadeEnabled(true);
        player().setCrossfadeDuration(1.0);
        const Track lead = leadingTrack(AudioFixtures::Signal::Silence);
        queue.setQueue({lead, quiet}, 0);
        playAndSettle(lead);
        player().next();
        settle();
        ASSERT_EQ(player().currentTrack()->id, quiet.id);
        const std::vector<float> out = renderFrames(kFirstFrames);
        EXPECT_LE(peak(out, 0, kFirstFrames), level + 0.005f) << "never above the track's own level";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, PlayerManagerFirstSampleGainTest,
                         ::testing::Values(GainCase{"loaded", Start::Loaded},
                                           GainCase{"gapless_next", Start::GaplessNext},
                                           GainCase{"crossfade_incoming", Start::CrossfadeIncoming}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
