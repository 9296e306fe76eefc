/*
 * Checks the fixture generator itself: a parameterized test encodes a small tagged file in each
 * listed format, and a plain test has soxi count the frames of a WAV file. Each test has its own
 * TempHome, which removes the files at its end.
 */
#include "support/AudioFixtures.h"
#include "support/TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using AudioFixtures::Format;

class AudioFixturesTest : public ::testing::TestWithParam<Format> {};

TEST_P(AudioFixturesTest, TheEncoderWritesAFile) {
    TempHome home;
    AudioFixtures::Spec spec;
    spec.format = GetParam();
    spec.frames = 4410;
    // The artist is not plain ASCII, so the encoders are also given such a tag; the test does not
    // read the tags back.
    spec.tags = {{"TITLE", "Fixture"}, {"ARTIST", "Ünïcode"}};
    QString error;
    const auto path = AudioFixtures::make(spec, home.workDir(), "tone", &error);
    ASSERT_TRUE(path.has_value()) << error.toStdString();
    EXPECT_TRUE(path->endsWith("." + AudioFixtures::extension(GetParam())));
    EXPECT_GT(QFileInfo(*path).size(), 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFixturesTest,
                         ::testing::Values(Format::Wav, Format::Aiff, Format::Flac, Format::OggFlac, Format::Mp3,
                                           Format::Vorbis, Format::Opus, Format::WavPack, Format::Musepack,
                                           Format::Speex, Format::Tta, Format::Alac, Format::Aac, Format::Wma),
                         [](const auto& info) {
                             QString name = AudioFixtures::formatName(info.param);
                             // GoogleTest allows no spaces in parameter names, so they are taken
                             // out.
                             return name.remove(' ').toStdString();
                         });

TEST(AudioFixturesSourceTest, TheSourceHasExactlyTheAskedFrames) {
    TempHome home;
    AudioFixtures::Spec spec;
    spec.format = Format::Wav;
    // An uneven count exposes rounding: 12345 frames at 48000 Hz last 0.2571875 s, and a length
    // cut to 0.257 s would give 12336.
    spec.frames = 12345;
    spec.sampleRate = 48000;
    spec.channels = 1;
    const auto path = AudioFixtures::make(spec, home.workDir(), "exact");
    ASSERT_TRUE(path);
    QString out;
    ASSERT_EQ(AudioFixtures::run("soxi", {"-s", *path}, &out), 0);
    EXPECT_EQ(out.trimmed().toLongLong(), 12345);
}
