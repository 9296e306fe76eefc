/*
 * Table tests for the functions that turn raw tag values into gains, numbers, star ratings and
 * image types. Each row pairs an input with the exact result; for the numeric functions nullopt
 * marks input that must be refused, not replaced by a default such as 0. The calls share no state,
 * so rows can be added or moved freely.
 */
#include "audio/tags/TagValueParser.h"

#include <gtest/gtest.h>

namespace {

TEST(TagValueParser, ReadsGainsAsTaggersWriteThem) {
    // The unit may be missing, in any case or joined to the number, and spaces around are ignored.
    // A decimal comma is refused, and so are "nan" and "inf", which common number parsers accept.
    // Doubles are compared exactly, so "2.1" must give the same double as the literal.
    const struct {
        const char* text;
        std::optional<double> gain;
    } cases[] = {
        {"-6.50 dB", -6.5},         {"+2.1dB", 2.1},       {" -3 ", -3.0},           {"0.00 DB", 0.0},
        {"1e1 dB", 10.0},           {"", std::nullopt},    {"dB", std::nullopt},     {"loud", std::nullopt},
        {"-6,50 dB", std::nullopt}, {"nan", std::nullopt}, {"inf dB", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TagValueParser::gain(c.text), c.gain) << c.text;
    }
}

TEST(TagValueParser, ConvertsR128GainsToTheReplayGainReference) {
    // The text is a whole number of 1/256 dB, and 5 dB are added: -1280 / 256 + 5 = 0 and 256 /
    // 256 + 5 = 6. The range is that of a signed 16-bit number, so 32767 is accepted and 32768 is
    // not; fractions are refused.
    const struct {
        const char* text;
        std::optional<double> gain;
    } cases[] = {{"0", 5.0},
                 {"-1280", 0.0},
                 {"256", 6.0},
                 {"-2560", -5.0},
                 {"-32768", -123.0},
                 {"32767", 32767 / 256.0 + 5},
                 {"32768", std::nullopt},
                 {"1.5", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(TagValueParser::r128Gain(c.text), c.gain) << c.text;
    }
}

TEST(TagValueParser, ReadsLeadingNumbersAndBpm) {
    // Only the part before the slash counts, and a leading zero does not make it octal. "0" is a
    // number and not a missing one. Twenty nines do not fit into 64 bits and are refused, not
    // clipped.
    const struct {
        const char* text;
        std::optional<std::int64_t> number;
    } numbers[] = {{"3", 3},
                   {"03", 3},
                   {"3/12", 3},
                   {" 3 / 12", 3},
                   {"0", 0},
                   {"/12", std::nullopt},
                   {"A1", std::nullopt},
                   {"", std::nullopt},
                   {"99999999999999999999", std::nullopt}};
    for (const auto& c : numbers) {
        EXPECT_EQ(TagValueParser::leadingNumber(c.text), c.number) << c.text;
    }
    // Rounded to the nearest whole number: 120.4 gives 120 and 99.5 gives 100. Unlike a track
    // number, 0 is refused here, as are negative values and 1e30, which no 64-bit integer can
    // hold.
    const struct {
        const char* text;
        std::optional<std::int64_t> bpm;
    } bpms[] = {{"120", 120},         {"120.4", 120},         {"99.5", 100},         {"0", std::nullopt},
                {"-5", std::nullopt}, {"fast", std::nullopt}, {"1e30", std::nullopt}};
    for (const auto& c : bpms) {
        EXPECT_EQ(TagValueParser::bpm(c.text), c.bpm) << c.text;
    }
}

TEST(TagValueParser, MapsEachRatingScaleToStars) {
    // The scales differ at zero: 0 percent is a rating of 0 stars, while 0 in POPM or WMA means no
    // rating. Percent and fraction are linear, 80 / 20 = 4 and 0.6 * 5 = 3; the other two go by
    // steps, such as 64 for 2 stars and 128 for 3. Values beyond a scale's top are refused, not
    // clipped to 5.
    const struct {
        const char* name;
        // Worked out while the table is built, which lets functions taking text and functions
        // taking numbers share one loop.
        std::optional<std::int64_t> stars;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"percent 0", TagValueParser::ratingFromPercent("0"), 0},
        {"percent 20", TagValueParser::ratingFromPercent("20"), 1},
        {"percent 80", TagValueParser::ratingFromPercent("80"), 4},
        {"percent 100", TagValueParser::ratingFromPercent("100"), 5},
        {"percent 101", TagValueParser::ratingFromPercent("101"), std::nullopt},
        {"percent text", TagValueParser::ratingFromPercent("good"), std::nullopt},
        {"fraction 0.6", TagValueParser::ratingFromFraction("0.6"), 3},
        {"fraction 1", TagValueParser::ratingFromFraction("1.0"), 5},
        {"fraction 2", TagValueParser::ratingFromFraction("2"), std::nullopt},
        {"POPM 0 (unrated)", TagValueParser::ratingFromPopularimeter(0), std::nullopt},
        {"POPM 1", TagValueParser::ratingFromPopularimeter(1), 1},
        {"POPM 64", TagValueParser::ratingFromPopularimeter(64), 2},
        {"POPM 128", TagValueParser::ratingFromPopularimeter(128), 3},
        {"POPM 196", TagValueParser::ratingFromPopularimeter(196), 4},
        {"POPM 255", TagValueParser::ratingFromPopularimeter(255), 5},
        {"POPM 256", TagValueParser::ratingFromPopularimeter(256), std::nullopt},
        {"WMA 0 (unrated)", TagValueParser::ratingFromWindowsMedia(0), std::nullopt},
        {"WMA 1", TagValueParser::ratingFromWindowsMedia(1), 1},
        {"WMA 25", TagValueParser::ratingFromWindowsMedia(25), 2},
        {"WMA 50", TagValueParser::ratingFromWindowsMedia(50), 3},
        {"WMA 75", TagValueParser::ratingFromWindowsMedia(75), 4},
        {"WMA 99", TagValueParser::ratingFromWindowsMedia(99), 5},
        {"WMA 100", TagValueParser::ratingFromWindowsMedia(100), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.stars, c.expected) << c.name;
    }
}

TEST(TagValueParser, TellsImageTypesByTheirFirstBytes) {
    // Arrays with zero bytes need their length given, or the text would end at the first zero.
    // Both RIFF rows start with the same eight bytes, so the four that follow, WEBP or WAVE, have
    // to decide. Unknown and empty data give an empty type.
    const struct {
        QByteArray bytes;
        const char* mime;
    } cases[] = {{QByteArray("\xFF\xD8\xFF\xE0rest", 8), "image/jpeg"},
                 {QByteArray("\x89PNG\r\n\x1A\n....", 12), "image/png"},
                 {"GIF89a...", "image/gif"},
                 {"BM......", "image/bmp"},
                 {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
                 {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
                 {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(TagValueParser::imageMimeType(c.bytes), QString(c.mime)) << c.mime;
    }
}

} // namespace
