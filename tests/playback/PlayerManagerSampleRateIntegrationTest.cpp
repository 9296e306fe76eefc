/*
 * Checks that loading a track moves the output to that track's sample rate, and that it stays put
 * when no switch is due. One 48 kHz file is made for the suite and copied into the library for
 * each track that needs it, with the stored rate the case calls for. The player reaches the
 * manager through a plain pointer, and the manager works on the same output the player renders
 * into. Each rate change it signals is appended to a list, so the tests can check the number and
 * order of changes as well as the final rate.
 */
#include "support/PlayerManagerFixture.h"

#include "playback/AudioOutputManager.h"
#include "support/PrivatePulseServer.h"

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Has to differ from kRate, or the first test would have no switch to see.
constexpr int kOtherRate = 48000;

// The player asks the output manager for the rate of each track it loads. The manager talks to a
// private sound server whose default sink is "private"; the stream it reopens at the new rate is
// the offline output the player renders into.
class PlayerManagerSampleRateIntegrationTest : public PlayerManagerFixture {
protected:
    static void SetUpTestSuite() {
        PlayerManagerFixture::SetUpTestSuite();
        AudioFixtures::Spec spec;
        spec.sampleRate = kOtherRate;
        // The frame count scales with the rate, so the file lasts kFileSeconds, the duration
        // otherRateTrack() stores.
        spec.frames = static_cast<std::int64_t>(kFileSeconds * kOtherRate);
        // A failure leaves the path empty here; SetUp() then fails each test on it.
        otherRateFile =
            AudioFixtures::make(spec, audioFile->path(), QStringLiteral("tone48k")).value_or(QString());
    }

    void SetUp() override {
        PlayerManagerFixture::SetUp();
        ASSERT_FALSE(otherRateFile.isEmpty()) << "the 48 kHz FLAC fixture could not be made";
        if (!server.start()) {
            GTEST_SKIP() << "no PulseAudio to start";
        }
        outputs = std::make_unique<AudioOutputManager>(preferences, output, server.address());
        ASSERT_EQ(outputs->defaultOutputDeviceId().value_or(QString()), "private");
        // Both tests count on starting at kRate: the first track must need no switch.
        ASSERT_DOUBLE_EQ(outputs->currentSampleRate(), kRate);
        outputManager = outputs.get();
        // Connected after the starting checks, so the list begins empty; the lambda is dropped
        // once the context object is gone.
        QObject::connect(outputs.get(), &AudioOutputManager::currentSampleRateChanged, &notices.owner,
                         [this] { publishedRates.push_back(outputs->currentSampleRate()); });
    }

    void TearDown() override {
        PlayerManagerFixture::TearDown(); // the player goes before the manager it points to
        outputs.reset();
    }

    // A library track of the 48 kHz file whose stored rate is `storedRate` (none: unknown).
    Track otherRateTrack(const QString& name, std::optional<std::int64_t> storedRate = kOtherRate) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.filePath = dir.filePath(name + ".flac");
        QFile::copy(otherRateFile, m.filePath);
        m.duration = kFileSeconds;
        // Only the stored rate varies; the audio stays at 48 kHz.
        m.sampleRate = storedRate;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }

    static inline QString otherRateFile;

    PrivatePulseServer server;
    std::unique_ptr<AudioOutputManager> outputs;
    std::vector<double> publishedRates;
};

TEST_F(PlayerManagerSampleRateIntegrationTest, EachLoadedTrackMovesTheOutputToItsRate) {
    outputs->setSampleRateSwitchingEnabled(true);
    const Track first = addTrack("first"), second = otherRateTrack("second"), third = addTrack("third");
    queue.setQueue({first, second, third}, 0);

    player().play();
    settle();
    EXPECT_DOUBLE_EQ(output->sampleRate(), kRate) << "already at the track's rate";

    player().next();
    settle();
    EXPECT_DOUBLE_EQ(output->sampleRate(), kOtherRate);
    ASSERT_TRUE(waitUntil([&] { return outputs->currentSampleRate() == kOtherRate; }));
    EXPECT_DOUBLE_EQ(outputs->nominalSampleRate(QStringLiteral("private")), kOtherRate);
    // The reopened stream still carries the new track.
    auto playing = player().audioPlayer();
    render(0.5);
    EXPECT_NEAR(playing->currentTime(), 0.5, 0.01);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);

    player().next();
    settle();
    EXPECT_DOUBLE_EQ(output->sampleRate(), kRate);
    ASSERT_TRUE(waitUntil([&] { return outputs->currentSampleRate() == kRate; }));
    // Two entries for three tracks: the first load published nothing, and each switch published
    // once.
    EXPECT_EQ(publishedRates, (std::vector<double>{kOtherRate, kRate}));
}

TEST_F(PlayerManagerSampleRateIntegrationTest, TheOutputStaysWhenNoSwitchIsCalledFor) {
    struct Case {
        const char* name;
        bool switching;
        std::optional<std::int64_t> storedRate;
    };
    const Case cases[] = {
        {"switching off", false, kOtherRate},
        {"rate unknown", true, std::nullopt},
        {"within a hertz of the output", true, kRate + 1},
        {"a rate the device does not offer", true, 768000},
    };
    // The cases share one output, so an unwanted switch in one would also upset those after it.
    for (const Case& c : cases) {
        outputs->setSampleRateSwitchingEnabled(c.switching);
        const Track track = otherRateTrack(c.name, c.storedRate);
        playAndSettle(track);
        // Gives a late change notice time to arrive before the rates are read.
        spin(20);
        EXPECT_DOUBLE_EQ(output->sampleRate(), kRate) << c.name;
        EXPECT_DOUBLE_EQ(outputs->currentSampleRate(), kRate) << c.name;
    }
    EXPECT_TRUE(publishedRates.empty());
}

} // namespace
