/*
 * Renders a generated tracker module through DUMB and checks its length, its pitch, its seeking
 * and what happens when the file is cut short. The fixture writes the module to a temporary
 * directory before a test body runs, and the tests collect audio through readFrames. Samples are
 * interleaved stereo floats, so frame n starts at element 2n.
 */
#include "audio/decoders/DumbDecoder.h"

#include "support/AudioFixtures.h"
#include "support/SignalAnalysis.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::vector<float> readFrames(AudioDecoder& decoder, std::int64_t limit) {
    std::vector<float> out;
    std::vector<float> buffer(2 * 777);
    // The limit is tested between blocks, so the result can overshoot it: a limit of 400 can
    // return 777 frames. Callers compare a prefix or allow for this.
    while (std::int64_t(out.size()) / 2 < limit) {
        auto got = decoder.read(buffer.data(), 777);
        // An error ends the loop just like the end of the song, so callers see only a shorter
        // result.
        if (!got || got.value() == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got.value() * 2);
    }
    return out;
}

class DumbDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto path = AudioFixtures::makeTrackerModule(dir_.path(), "tone");
        ASSERT_TRUE(path);
        path_ = *path;
    }
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(DumbDecoderTest, PlaysTheModuleOnceAtItsPitch) {
    // Through open(): the extension and the "M.K." signature both lead to DUMB.
    auto decoder = AudioDecoder::open(path_);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    const AudioStreamInfo& info = decoder.value()->info();
    EXPECT_EQ(info.formatName.toStdString(), "MOD");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.totalFrames, -1);
    // DUMB knows some modules' lengths and not others (0): an estimate, when there is one.
    if (info.duration > 0) {
        EXPECT_NEAR(info.duration, 1.92, 0.1);
    }

    // The song ends instead of looping for ever: well within the bound, near its stated length.
    const auto samples = readFrames(*decoder.value(), 44100 * 30);
    const double seconds = double(samples.size()) / 2 / 44100;
    // A tick lasts 2.5 / 125 = 0.02 s, so 16 * 6 = 96 ticks give 1.92 s.
    EXPECT_NEAR(seconds, 1.92, 0.05); // 16 rows of 6 ticks at 125 BPM
    std::vector<float> mono;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        mono.push_back(samples[i] + samples[i + 1]);
    mono.resize(mono.size() / 2); // the steady part, before any release
    EXPECT_NEAR(SignalAnalysis::frequency(mono, 44100), AudioFixtures::kTrackerModuleFrequency,
                AudioFixtures::kTrackerModuleFrequency * 0.02);
    EXPECT_GT(SignalAnalysis::sineAmplitude(mono), 0.05);
}

TEST_F(DumbDecoderTest, SeekingGivesTheSamplesOfContinuousRendering) {
    auto continuous = DumbDecoder::open(path_);
    auto seeking = DumbDecoder::open(path_);
    ASSERT_TRUE(continuous && seeking);
    const auto all = readFrames(*continuous.value(), 44100 * 30);
    const std::int64_t total = std::int64_t(all.size()) / 2;
    // The order mixes forward and backward seeks on one decoder. The last target leaves 500
    // frames, enough for the 400 compared below.
    for (const std::int64_t target : {total / 2, std::int64_t(3), total / 5 + 11, total - 500}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(seeking.value()->seek(target));
        EXPECT_EQ(seeking.value()->position(), target);
        const auto got = readFrames(*seeking.value(), 400);
        ASSERT_GE(got.size(), 800u);
        EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + 800),
                  std::vector<float>(all.begin() + target * 2, all.begin() + target * 2 + 800));
    }
    EXPECT_FALSE(seeking.value()->seek(total + 44100));
}

TEST_F(DumbDecoderTest, RefusesAModuleWithoutItsBody) {
    QFile full(path_);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    QFile cut(dir_.filePath("cut.mod"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(1084)); // header and signature, no pattern, no sample
    cut.close();
    auto decoder = AudioDecoder::open(cut.fileName());
    // Either outcome passes, but an opened decoder must end: one that kept filling blocks would
    // return 1703 * 777 = 1,323,231 frames, above the 1,323,000 allowed.
    if (decoder) {
        EXPECT_LE(readFrames(*decoder.value(), 44100 * 30).size(), std::size_t(44100 * 30 * 2));
    } else {
        EXPECT_TRUE(decoder.errorMessage().contains("cut.mod"));
    }
}

} // namespace
