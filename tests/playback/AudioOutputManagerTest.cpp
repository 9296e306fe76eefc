/*
 * Checks two parts of the audio device code that need no sound server: the text shown for a sample
 * rate, and the equality and hash of AudioDevice.
 */
#include "playback/AudioOutputManager.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

namespace {

struct RateText {
    double rate;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the rate instead of the raw bytes
// of the struct.
void PrintTo(const RateText& c, std::ostream* os) {
    *os << c.rate;
}

class FormatSampleRateTest : public ::testing::TestWithParam<RateText> {};

TEST_P(FormatSampleRateTest, ShowsKilohertz) {
    EXPECT_EQ(AudioOutputManager::formatSampleRate(GetParam().rate), QString::fromUtf8(GetParam().text));
}

// One decimal, dropped for whole kilohertz. 22050 rounds up to 22.1, while 11025 keeps its zero as
// 11.0 because it is not a whole number of kilohertz.
INSTANTIATE_TEST_SUITE_P(Rates, FormatSampleRateTest,
                         ::testing::Values(RateText{44100, "44.1 kHz"}, RateText{48000, "48 kHz"},
                                           RateText{0, "0 kHz"}, RateText{22050, "22.1 kHz"},
                                           RateText{11025, "11.0 kHz"}, RateText{88200, "88.2 kHz"},
                                           RateText{192000, "192 kHz"}));

TEST(AudioDeviceTest, IdentityIsTheSinkNameAlone) {
    const AudioDevice a{QStringLiteral("alsa_output.pci"), QStringLiteral("Speakers"), false};
    const AudioDevice renamed{QStringLiteral("alsa_output.pci"), QStringLiteral("Built-in"), true};
    const AudioDevice other{QStringLiteral("raop_sink"), QStringLiteral("Speakers"), true};
    EXPECT_EQ(a, renamed);
    EXPECT_FALSE(a == other);
    EXPECT_EQ(qHash(a), qHash(renamed));
    // Equal devices must hash alike for QSet to merge them: three go in, two remain.
    EXPECT_EQ(QSet<AudioDevice>({a, renamed, other}).size(), 2);
}

} // namespace
