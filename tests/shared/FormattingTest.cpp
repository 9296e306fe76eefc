/*
 * Checks the text helpers against tables of inputs and expected strings: durations as clock text,
 * names reduced to a sort key, and printf-style formatting into a QString. The first two are
 * parameterized suites, so each table row runs as its own test.
 */
#include "shared/Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct DurationCase {
    double seconds;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in the namespace of the struct.
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.seconds; }

class FormatDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, FormatsAsTheTableSays) {
    EXPECT_EQ(formatDuration(GetParam().seconds).toStdString(), GetParam().expected) << GetParam().seconds;
}

// Fractions are cut off, not rounded: 59.9 stays 0:59. Hours appear from 3600 on, and 3725 = 3600
// + 2 * 60 + 5 gives 1:02:05. 9.1e18 is just below the largest 64-bit signed integer, about
// 9.22e18, so it must still convert.
INSTANTIATE_TEST_SUITE_P(
    Durations, FormatDurationTest,
    ::testing::Values(DurationCase{0, "0:00"}, DurationCase{59.9, "0:59"}, DurationCase{605, "10:05"},
                      DurationCase{3599.99, "59:59"}, DurationCase{3600, "1:00:00"}, DurationCase{3725, "1:02:05"},
                      DurationCase{36000, "10:00:00"}, DurationCase{360000, "100:00:00"},
                      DurationCase{9.1e18, "2527777777777777:46:40"},
                      // Not finite or negative: converting those to an integer is undefined, so "0:00".
                      DurationCase{std::nan(""), "0:00"}, DurationCase{std::numeric_limits<double>::infinity(), "0:00"},
                      DurationCase{-std::numeric_limits<double>::infinity(), "0:00"}, DurationCase{-5, "0:00"},
                      DurationCase{1e300, "0:00"}));

struct SortCase {
    const char* text;
    const char* expected;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.text; }

class SortNameTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortNameTest, DropsOneLeadingArticleAndLowerCases) {
    EXPECT_EQ(sortName(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().expected);
}

// The article must match in case and be followed by a space, so "the end" and "THE WHO" keep
// theirs. Only one is dropped: "The The" leaves "the", and "A " leaves nothing.
INSTANTIATE_TEST_SUITE_P(Names, SortNameTest,
                         ::testing::Values(SortCase{"The Beatles", "beatles"}, SortCase{"A Day", "day"},
                                           SortCase{"An Album", "album"}, SortCase{"Another", "another"},
                                           SortCase{"The", "the"}, SortCase{"the end", "the end"},
                                           SortCase{"The The", "the"}, SortCase{"A ", ""},
                                           SortCase{"THE WHO", "the who"}, SortCase{"", ""},
                                           SortCase{"  Spaced", "  spaced"},
                                           SortCase{"Ärzte", "ärzte"}, SortCase{"The ÉCOLE", "école"}));

TEST(CfmtTest, UsesTheCLibraryFormatting) {
    // 2.5 and 1.25 are exact in binary, so both are true ties and go to the even digit: +2 and
    // 1.2.
    EXPECT_EQ(cfmt("%+.0f", 2.5).toStdString(), "+2");
    EXPECT_EQ(cfmt("%.2gx", 1.25).toStdString(), "1.2x");
    EXPECT_EQ(cfmt("%lld tracks", 12345LL).toStdString(), "12345 tracks");
    EXPECT_EQ(cfmt("%s", "ünïcode").toStdString(), "ünïcode");
    EXPECT_EQ(cfmt("").toStdString(), "");
}

} // namespace
