/*
 * Drives PlayerSettings::load against a real preferences file in a temporary directory and checks
 * what comes back for absent, malformed and valid entries. Each test writes raw keys through the
 * shared fixture's Preferences, calls load, and compares the fields. Loading is not purely a read:
 * with nothing stored it also writes the two switches back.
 */
#include "playback/PlayerSettings.h"

#include "shared/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PlayerSettingsTest : public ::testing::Test {
protected:
    // Must stay above preferences: members are built in declaration order, and the path below is
    // taken from this directory.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json")), 0.0};
};

TEST_F(PlayerSettingsTest, EmptyPreferencesGiveTheDefaultsAndStoreBothSwitches) {
    const PlayerSettings settings = PlayerSettings::load(preferences);
    EXPECT_FLOAT_EQ(settings.volume, 0.8f);
    EXPECT_TRUE(settings.crossfadeEnabled);
    EXPECT_TRUE(settings.gaplessEnabled);
    EXPECT_DOUBLE_EQ(settings.crossfadeDuration, 3.0);
    EXPECT_EQ(settings.replayGainMode, ReplayGainMode::off);
    // Reads the store rather than the loaded struct, to pin the write-back.
    EXPECT_EQ(preferences.boolValue(QStringLiteral("crossfadeEnabled")), true);
    EXPECT_EQ(preferences.boolValue(QStringLiteral("gaplessPlaybackEnabled")), true);
}

TEST_F(PlayerSettingsTest, StoredValuesAreTakenAndMalformedOnesFallBack) {
    preferences.setDouble(QStringLiteral("volume"), 0.0);
    preferences.setBool(QStringLiteral("crossfadeEnabled"), false);
    preferences.setString(QStringLiteral("crossfadeDuration"), QStringLiteral("5"));
    // The capital T alone makes this value unknown.
    preferences.setString(QStringLiteral("replayGainMode"), QStringLiteral("Track"));
    PlayerSettings settings = PlayerSettings::load(preferences);
    EXPECT_FLOAT_EQ(settings.volume, 0.8f) << "a stored 0 reads as the default";
    EXPECT_FALSE(settings.crossfadeEnabled);
    EXPECT_DOUBLE_EQ(settings.crossfadeDuration, 3.0) << "text is not a duration";
    EXPECT_EQ(settings.replayGainMode, ReplayGainMode::off) << "modes match exactly";

    preferences.setDouble(QStringLiteral("volume"), 0.25);
    // This replaces the text stored under the same key with a number, so the second load has to
    // accept 7.5 where the first fell back to 3.0.
    preferences.setDouble(QStringLiteral("crossfadeDuration"), 7.5);
    preferences.setString(QStringLiteral("replayGainMode"), QStringLiteral("album"));
    settings = PlayerSettings::load(preferences);
    EXPECT_FLOAT_EQ(settings.volume, 0.25f);
    EXPECT_DOUBLE_EQ(settings.crossfadeDuration, 7.5);
    EXPECT_EQ(settings.replayGainMode, ReplayGainMode::album);
}

} // namespace
