/*
 * Table-driven checks of two pure volume calculations: limiting a requested volume to 0..1, and
 * scaling a user volume by a track's replay gain. No player or audio device is involved; each row
 * gives the inputs and the expected result.
 */
#include "playback/PlayerVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RequestCase {
    float requested;
    float expected;
};

// NaN compares false with every bound, so an ordinary min/max clamp could let it through; here it
// has to become full volume. The infinities go to the nearer end of the range. Results are
// compared exactly because each is an input or a bound.
TEST(PlayerVolumeTest, RequestsAreClampedAndNonFiniteValuesHaveFixedMeanings) {
    const float inf = std::numeric_limits<float>::infinity();
    const RequestCase cases[] = {
        {0.5f, 0.5f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 1.0f}, {inf, 1.0f}, {-inf, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerVolume::clampRequested(c.requested), c.expected) << "requested " << c.requested;
    }
}

struct GainCase {
    const char* name;
    ReplayGainMode mode;
    std::optional<double> trackGain;
    std::optional<double> albumGain;
    float expected;
};

// The factor is 10^(gain/20): -6 dB gives 10^-0.3, about 0.501, so 0.8 becomes about 0.401. With
// +6 dB the product would be about 1.6 and is cut to 1.0. An album gain of 0.0 counts as present,
// so album mode keeps 0.8 instead of falling back to the track's -6 dB.
TEST(PlayerVolumeTest, ReplayGainCorrectsTheUserVolumeByTheChosenGain) {
    const GainCase cases[] = {
        {"track gain -6 dB", ReplayGainMode::track, -6.0, std::nullopt, 0.8f * std::pow(10.0f, -0.3f)},
        {"album mode prefers the album gain", ReplayGainMode::album, -6.0, 0.0, 0.8f},
        {"album mode falls back to the track gain", ReplayGainMode::album, -6.0, std::nullopt,
         0.8f * std::pow(10.0f, -0.3f)},
        {"no gain at all", ReplayGainMode::album, std::nullopt, std::nullopt, 0.8f},
        {"positive gain is clamped", ReplayGainMode::track, 6.0, std::nullopt, 1.0f},
        {"off ignores gains", ReplayGainMode::off, -20.0, -20.0, 0.8f},
        {"track mode ignores the album gain", ReplayGainMode::track, std::nullopt, -6.0, 0.8f},
    };
    for (const auto& c : cases) {
        Track track;
        track.replayGainTrackGain = c.trackGain;
        track.replayGainAlbumGain = c.albumGain;
        EXPECT_NEAR(PlayerVolume::replayGainVolume(0.8f, c.mode, track), c.expected, 1e-4) << c.name;
    }
    EXPECT_NEAR(PlayerVolume::replayGainVolume(0.8f, ReplayGainMode::track,
                                               [] {
                                                   Track t;
                                                   t.replayGainTrackGain = -6.0;
                                                   return t;
                                               }()),
                0.401f, 0.001f);
    // Having no track at all leaves the user volume exactly as it was.
    EXPECT_EQ(PlayerVolume::replayGainVolume(0.8f, ReplayGainMode::track, std::nullopt), 0.8f);
}

} // namespace
