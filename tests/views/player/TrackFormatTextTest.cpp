/*
 * Builds tracks from bare format fields and compares the texts TrackFormatText makes of them: the
 * short quality badge, the longer format line and the file size. Fields are left unset or set to
 * zero case by case to show which parts drop out and when there is no text at all. The fixture
 * fixes the default locale for each test, since the expected texts hold a decimal point and a
 * thousands comma.
 */
#include "views/player/TrackFormatText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A null format leaves the name unset, while an empty string sets an empty name; the badge has to
// cope with both.
Track trackWith(const char* format, std::optional<std::int64_t> bits, std::optional<std::int64_t> rate,
                std::optional<std::int64_t> channels, std::optional<std::int64_t> bitrate) {
    Track track;
    if (format) {
        track.formatName = QString::fromLatin1(format);
    }
    track.bitDepth = bits;
    track.sampleRate = rate;
    track.channelCount = channels;
    track.bitrate = bitrate;
    return track;
}

class TrackFormatTextTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale is shared by the whole process, so it has to be put back for the tests
    // that run afterwards.
    void TearDown() override { QLocale::setDefault(saved_); }
    // A default-constructed QLocale takes the default in force at that moment. The fixture is
    // constructed before SetUp runs, so this holds the locale from before the change.
    QLocale saved_;
};

TEST_F(TrackFormatTextTest, QualityBadge) {
    struct Case {
        Track track;
        std::optional<QString> badge;
    };
    // With a depth above zero and a sample rate the badge is depth/kHz, otherwise it falls back to
    // the bit rate. Whole kHz lose the decimal (48000 gives 48) and others are rounded to one, so
    // 22050 gives 22.1 and 11025 gives 11.0. For m4a the stored depth decides which form is used.
    const std::vector<Case> cases = {
        {trackWith("flac", 24, 96000, 2, 2304), "FLAC 24/96"},
        {trackWith("flac", 16, 44100, 2, 1411), "FLAC 16/44.1"},
        {trackWith("mp3", std::nullopt, 44100, 2, 320), "MP3 320 kbps"},
        {trackWith("wav", 16, 48000, 2, 1536), "WAV 16/48"},
        {trackWith("aac", 0, 44100, 2, 256), "AAC 256 kbps"},
        {trackWith("flac", 16, 11025, 1, 200), "FLAC 16/11.0"},
        {trackWith("flac", 16, 32000, 1, 200), "FLAC 16/32"},
        {trackWith("flac", 16, 22050, 1, 200), "FLAC 16/22.1"},
        {trackWith("flac", 24, std::nullopt, 2, 900), "FLAC 900 kbps"}, // no rate: the bit rate stands in
        {trackWith(nullptr, 24, 192000, 2, std::nullopt), "24/192"},
        {trackWith("", std::nullopt, std::nullopt, 2, std::nullopt), std::nullopt},
        {trackWith(nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt},
        // A lossy stream shows its bit rate even where a depth was stored.
        {trackWith("opus", std::nullopt, 48000, 2, 128), "OPUS 128 kbps"},
        {trackWith("mp3", 16, 48000, 2, 320), "MP3 320 kbps"},
        {trackWith("m4a", 24, 96000, 2, 3000), "M4A 24/96"},
        {trackWith("m4a", std::nullopt, 44100, 2, 256), "M4A 256 kbps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackFormatText::qualityBadge(c.track), c.badge) << c.badge.value_or("none").toStdString();
    }
    EXPECT_EQ(TrackFormatText::qualityBadge(std::nullopt), std::nullopt);
}

TEST_F(TrackFormatTextTest, FormatLine) {
    struct Case {
        Track track;
        std::optional<QString> line;
    };
    // Parts without a value are left out together with their separator. A depth of 0 counts as
    // missing, but 0 channels is still written as 0ch. A rate under 1000 stays in Hz, and the bit
    // rate of 31 is dropped where 32 is shown.
    const std::vector<Case> cases = {
        {trackWith("flac", 24, 96000, 2, 2304),
         QString::fromUtf8("FLAC \u00b7 24-bit / 96 kHz \u00b7 Stereo \u00b7 2,304 kbps")},
        {trackWith("mp3", std::nullopt, 44100, 1, 128),
         QString::fromUtf8("MP3 \u00b7 44.1 kHz \u00b7 Mono \u00b7 128 kbps")},
        {trackWith(nullptr, 0, 800, 6, 31), QString::fromUtf8("800 Hz \u00b7 6ch")},
        {trackWith(nullptr, std::nullopt, 11025, 0, std::nullopt), QString::fromUtf8("11.0 kHz \u00b7 0ch")},
        {trackWith(nullptr, std::nullopt, 48000, std::nullopt, 32),
         QString::fromUtf8("48 kHz \u00b7 32 kbps")},
        {trackWith(nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackFormatText::formatLine(c.track), c.line) << c.line.value_or("none").toStdString();
    }
}

TEST_F(TrackFormatTextTest, FileSizeInBinaryUnits) {
    struct Case {
        std::int64_t bytes;
        std::optional<QString> text;
    };
    // From 1048576 bytes up the size is in MB with one decimal, below that in whole KB. Halves go
    // to the even number: 512 bytes are 0.5 and give 0 KB, 1536 are 1.5 and give 2 KB. One byte
    // short of a megabyte therefore reads 1024 KB, and zero or negative sizes give no text.
    for (const Case& c : {Case{1048576, "1.0 MB"}, Case{1048575, "1024 KB"}, Case{500, "0 KB"},
                          Case{512, "0 KB"}, Case{1536, "2 KB"}, Case{0, std::nullopt},
                          Case{-4, std::nullopt}, Case{5 * 1048576 + 524288, "5.5 MB"}}) {
        EXPECT_EQ(TrackFormatText::fileSize(c.bytes), c.text) << c.bytes;
    }
}

} // namespace
