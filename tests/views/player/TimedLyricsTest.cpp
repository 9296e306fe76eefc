/*
 * Feeds literal lyrics to the TimedLyrics functions and compares what comes back. Single lines go
 * through parseLine, which gives a time and words or nothing. Whole texts go through splitLines
 * and parse, and parse gives sorted lines only when enough of them are timed. Those sorted lines
 * are then what currentLineIndex searches for a playing position.
 */
#include "views/player/TimedLyrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// When timed is false the time and text fields are only fillers, because the test reads them just
// for lines that parse.
struct LineCase {
    const char* line; // UTF-8
    bool timed;
    double time;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. With it a failing case is named by its lyrics line instead of a dump of bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class TimedLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TimedLineTest, ReadsTheTagAndTheWords) {
    const std::optional<TimedLyrics::TimedLine> line =
        TimedLyrics::parseLine(QString::fromUtf8(GetParam().line));
    // Fatal on purpose: after a wrong answer here the time and text of the case have nothing to be
    // compared with.
    ASSERT_EQ(line.has_value(), GetParam().timed);
    if (line) {
        EXPECT_DOUBLE_EQ(line->time, GetParam().time);
        EXPECT_EQ(line->text.toStdString(), GetParam().text);
    }
}

// The time is minutes times 60 plus seconds plus fraction, so [01:02.5] gives 60 + 2 + 0.5 = 62.5.
// A doubled colon is accepted, a second tag stays in the words, and blanks before the bracket or a
// missing fraction make the line untimed.
INSTANTIATE_TEST_SUITE_P(
    Lines, TimedLineTest,
    ::testing::Values(LineCase{"[00:12.34] Hello", true, 12.34, "Hello"},
                      LineCase{"[00:12.345]Hello", true, 12.345, "Hello"},
                      // The fraction is its digits over 10^digits: one digit is tenths, four are 1/10000.
                      LineCase{"[01:02.5] x", true, 62.5, "x"},
                      LineCase{"[00:12.3456] x", true, 12.3456, "x"},
                      LineCase{"[01::02.34] x", true, 62.34, "x"},
                      LineCase{"[00:12.34][00:40.00] Hello", true, 12.34, "[00:40.00] Hello"},
                      // Tab and no-break space are blanks; the words keep inner spacing.
                      LineCase{"[00:01.00]\t\xc2\xa0two  words \t", true, 1.0, "two  words"},
                      LineCase{"[00:12.34]", true, 12.34, ""}, LineCase{"[00:12] Hello", false, 0, ""},
                      LineCase{"[ar:Someone]", false, 0, ""}, LineCase{"  [00:12.34] Hello", false, 0, ""},
                      LineCase{"[01:02.] x", false, 0, ""}, LineCase{"[00:12.34 Hello", false, 0, ""},
                      LineCase{"[offset:500]", false, 0, ""},
                      // Signs, spaces, exponents and digits of other scripts are not times.
                      LineCase{"[-1:00.00] x", false, 0, ""}, LineCase{"[nan:00.00] x", false, 0, ""},
                      LineCase{"[inf:00.00] x", false, 0, ""}, LineCase{"[1e2:00.00] x", false, 0, ""},
                      LineCase{"[ 1:00.00] x", false, 0, ""}, LineCase{"[00:1 .00] x", false, 0, ""},
                      LineCase{"[\xd9\xa1:00.00] x", false, 0, ""},
                      LineCase{"[00:0\xd9\xa1.00] x", false, 0, ""}));

// A number of 400 nines is beyond the range of a double (about 1.8e308), so the line must be
// refused rather than given an infinite time.
TEST(TimedLyricsTest, HundredsOfDigitsAreNoTime) {
    const QString huge = QString(400, QLatin1Char('9'));
    EXPECT_FALSE(
        TimedLyrics::parseLine(QStringLiteral("[") + huge + QStringLiteral(":00.00] x")).has_value());
}

TEST(TimedLyricsTest, EveryLineEndingCharacterCutsALine) {
    // The literal is broken after some escapes because a hex escape takes every hex digit that
    // follows: \x0b directly before d would be read as one longer number.
    const QString text = QString::fromUtf8("a\nb\rc\x0b"
                                           "d\x0c"
                                           "e\xc2\x85"
                                           "f\xe2\x80\xa8g\xe2\x80\xa9h\r\ni");
    // A carriage return and a line feed each cut, so the pair between h and i leaves an empty line
    // there.
    EXPECT_EQ(TimedLyrics::splitLines(text), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "", "i"}));
}

TEST(TimedLyricsTest, FewerThanThreeTimedLinesAreNotSynced) {
    EXPECT_FALSE(TimedLyrics::parse(QString()).has_value());
    EXPECT_FALSE(
        TimedLyrics::parse(QStringLiteral("[00:01.00] a\nplain\n[00:02.00] b\nmore plain")).has_value());
    // A timed line without words does not count.
    EXPECT_FALSE(TimedLyrics::parse(QStringLiteral("[00:01.00] a\n[00:02.00]\n[00:03.00] c")).has_value());
}

TEST(TimedLyricsTest, SyncedLinesAreSortedStablyAndUntimedLinesLeftOut) {
    const auto lines = TimedLyrics::parse(
        QStringLiteral("[ar:Someone]\n[00:09.00] third\n[00:01.00] first\nplain words\n[00:05.00] second a\n"
                       "[00:05.00] second b"));
    ASSERT_TRUE(lines.has_value());
    QStringList texts;
    for (const LyricsLine& line : *lines) {
        texts.append(line.text);
        EXPECT_FALSE(line.id.isNull());
    }
    // Both second lines start at 5 s, so only a stable sort is sure to keep them in the order of
    // the text.
    EXPECT_EQ(texts, (QStringList{"first", "second a", "second b", "third"}));
    // Ids belong to one parse: the first lines of two parses must not share one.
    EXPECT_NE(lines->at(0).id,
              TimedLyrics::parse(QStringLiteral("[00:01.00] a\n[00:02.00] b\n[00:03.00] c"))->at(0).id);
}

TEST(TimedLyricsTest, TheCurrentLineIsTheLastOneStarted) {
    const auto lines = TimedLyrics::parse(QStringLiteral("[00:10.00] a\n[00:20.00] b\n[00:30.00] c"));
    ASSERT_TRUE(lines.has_value());
    struct Case {
        double time;
        std::optional<int> index;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{9.99, std::nullopt}, Case{10, 0}, Case{19.99, 0},
                          Case{20, 1}, Case{30, 2}, Case{5000, 2}, Case{std::nan(""), std::nullopt}}) {
        EXPECT_EQ(TimedLyrics::currentLineIndex(*lines, c.time), c.index) << c.time;
    }
    EXPECT_EQ(TimedLyrics::currentLineIndex({}, 10), std::nullopt);
}

} // namespace
