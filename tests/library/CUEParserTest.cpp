/*
 * Holds CUEParser to tables of input and expected results. Whole sheets go through parse() and are
 * flattened by describe() into one string, so a single comparison covers the sheet's fields, the
 * tracks and their order. Smaller tables call parseIndexTime(), unquote() and remValue() directly,
 * and the last test writes bytes to a file so that parseFile() has to settle the encoding first. A
 * new case is a new row, whose name or text is printed when its check fails.
 */
#include "library/CUEParser.h"

#include "support/TempHome.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// One line per track: "number|title|performer|start|file|date|genre" (absent values as "-").
QString describe(const CUESheet& sheet) {
    // The order here is file, performer, title, date, genre. An absent value prints "-" and a
    // quoted empty one prints nothing, so the two stay apart.
    QStringList lines{QStringLiteral("sheet|%1|%2|%3|%4|%5")
                          .arg(sheet.audioFileName, sheet.performer.value_or("-"), sheet.title.value_or("-"),
                               sheet.date.value_or("-"), sheet.genre.value_or("-"))};
    for (const CUETrack& t : sheet.tracks) {
        // The number has its own arg() call, which fills the lowest marker, %1. The six strings
        // then fill %2 to %7 in one call, so a percent sign inside a title is not taken for a
        // marker.
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(t.trackNumber)
                         .arg(t.title, t.performer.value_or("-"), QString::number(t.startTime, 'f', 3),
                              t.audioFileName, t.date.value_or("-"), t.genre.value_or("-")));
    }
    return lines.join('\n');
}

struct SheetCase {
    const char* name;
    const char* text;
    const char* expected; // nullptr: no sheet
    bool multipleFiles = false;
};

// The expected texts put out a track at each INDEX 01, with the values known by then. So a second
// INDEX 01 under track 1 gives track 1 twice, and a REM DATE after the last INDEX 01 reaches
// neither track nor sheet. INDEX 00 gives no track. A second has 75 frames: 09:22:37 is 9 * 60 +
// 22 + 37 / 75 = 562.493.
const SheetCase kSheets[] = {
    {"single file",
     "REM GENRE \"Jazz\"\nREM DATE 1959\nPERFORMER \"Miles\"\nTITLE \"Kind of Blue\"\n"
     "FILE \"Kind of Blue.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"So What\"\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    TITLE \"Freddie\"\n    PERFORMER \"Miles Davis\"\n    REM DATE 1960\n"
     "    INDEX 00 09:20:00\n    INDEX 01 09:22:37\n",
     "sheet|Kind of Blue.flac|Miles|Kind of Blue|1959|Jazz\n"
     "1|So What|Miles|0.000|Kind of Blue.flac|1959|Jazz\n"
     "2|Freddie|Miles Davis|562.493|Kind of Blue.flac|1960|Jazz"},
    {"multiple FILE entries",
     "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.flac\" WAVE\nTRACK 02 AUDIO\n"
     "INDEX 01 00:00:00\n",
     "sheet|a.flac|-|-|-|-\n1|Track 1|-|0.000|a.flac|-|-\n2|Track 2|-|0.000|b.flac|-|-", true},
    {"unquoted values",
     "FILE image.wav WAVE\nTITLE Greatest Hits\nREM GENRE Progressive Rock\nTRACK 1 AUDIO\nINDEX 01 "
     "01:00:00\n",
     "sheet|image.wav|-|Greatest|-|Progressive Rock\n1|Track 1|-|60.000|image.wav|-|Progressive Rock"},
    {"CRLF line ends",
     "PERFORMER \"P\"\r\nFILE \"x.flac\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\n"
     "TITLE Two\r\nINDEX 01 03:25:37\r\nREM DATE 2001\r\n",
     "sheet|x.flac|P|-|-|-\n1|Track 1|P|0.000|x.flac|-|-\n2|Two|P|205.493|x.flac|-|-"},
    {"missing titles and the sheet's performer",
     "PERFORMER \"Band\"\nFILE \"x.flac\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:10:00\nTRACK 04 AUDIO\n"
     "PERFORMER \"Guest\"\nINDEX 01 00:20:00\nTRACK 05 AUDIO\nINDEX 01 00:30:00\n",
     "sheet|x.flac|Band|-|-|-\n3|Track 3|Band|10.000|x.flac|-|-\n4|Track 4|Guest|20.000|x.flac|-|-\n"
     "5|Track 5|Band|30.000|x.flac|-|-"},
    {"out-of-order INDEX times keep sheet order",
     "FILE \"x.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 05:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
     "sheet|x.flac|-|-|-|-\n1|Track 1|-|300.000|x.flac|-|-\n2|Track 2|-|60.000|x.flac|-|-"},
    {"minutes above 99",
     "FILE \"long.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 120:00:00\n",
     "sheet|long.flac|-|-|-|-\n1|Track 1|-|0.000|long.flac|-|-\n2|Track 2|-|7200.000|long.flac|-|-"},
    {"unparsable TRACK line counts for the track before",
     "FILE \"x.flac\" WAVE\nTRACK 01 AUDIO\nTITLE One\nINDEX 01 00:00:00\nTRACK AA AUDIO\n"
     "INDEX 01 00:05:00\n",
     "sheet|x.flac|-|-|-|-\n1|One|-|0.000|x.flac|-|-\n1|One|-|5.000|x.flac|-|-"},
    {"FILE escaping the folder is read as written",
     "FILE \"../../etc/secret.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "sheet|../../etc/secret.flac|-|-|-|-\n1|Track 1|-|0.000|../../etc/secret.flac|-|-"},
    {"a FILE without value falls back to the sheet's",
     "FILE \"x.flac\" WAVE\nFILE \nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     "sheet|x.flac|-|-|-|-\n1|Track 1|-|0.000|x.flac|-|-"},
    {"lower-case keywords and other lines are ignored",
     "CATALOG 123\nfile \"y.flac\" WAVE\nFILE \"x.flac\" WAVE\nTRACK 01 AUDIO\nFLAGS DCP\ntitle \"no\"\n"
     "PREGAP 00:02:00\nINDEX 01 00:00:00\nPOSTGAP 00:01:00\n",
     "sheet|x.flac|-|-|-|-\n1|Track 1|-|0.000|x.flac|-|-"},
    {"no FILE", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", nullptr},
    {"no INDEX 01", "FILE \"x.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", nullptr},
    {"INDEX before any TRACK", "FILE \"x.flac\" WAVE\nINDEX 01 00:00:00\n", nullptr},
    {"empty", "", nullptr},
};

} // namespace

TEST(CUEParserTest, ParsesTheTableOfSheets) {
    for (const SheetCase& c : kSheets) {
        const std::optional<CUESheet> sheet = CUEParser::parse(QString::fromUtf8(c.text));
        if (c.expected == nullptr) {
            EXPECT_FALSE(sheet) << c.name;
            continue;
        }
        // Ends the test on failure, because the next lines read through the optional; later rows
        // are then not run.
        ASSERT_TRUE(sheet) << c.name;
        EXPECT_EQ(describe(*sheet).toStdString(), c.expected) << c.name;
        EXPECT_EQ(sheet->hasMultipleFiles(), c.multipleFiles) << c.name;
    }
}

TEST(CUEParserTest, IndexTimes) {
    struct Case {
        const char* text;
        double seconds;
    };
    // Text that does not parse gives 0, just like a true 00:00:00, so the number alone cannot tell
    // them apart. Three parts are needed, but an empty one is skipped: 01::02:03 reads as 1, 2, 3
    // and gives 60 + 2 + 3 / 75 = 62.04.
    for (const Case& c :
         {Case{"03:25:37", 205.0 + 37.0 / 75.0}, Case{"00:00:00", 0}, Case{"120:00:00", 7200},
          Case{"+1:00:00", 60}, Case{"01::02:03", 62.04}, Case{"00:00:74", 74.0 / 75.0}, Case{" 03:25:37", 0},
          Case{"1:2", 0}, Case{"1:2:3:4", 0}, Case{"aa:00:00", 0}, Case{"-1:00:00", 0}, Case{"00:-5:00", 0},
          Case{"99999999999999999999:00:00", 0}, Case{"", 0}}) {
        EXPECT_NEAR(CUEParser::parseIndexTime(c.text), c.seconds, 1e-9) << c.text;
    }
}

TEST(CUEParserTest, Values) {
    struct Case {
        const char* line;
        const char* keyword;
        bool rem;
        const char* value; // nullptr: none
    };
    // Without quotes, unquote() stops at the first blank while remValue() takes the rest of the
    // line. remValue() is given the line without its REM and matches the keyword in either case.
    // Empty quotes are an empty value; blanks alone are no value.
    for (const Case& c :
         {Case{"FILE \"Live at Home.flac\" WAVE", "FILE", false, "Live at Home.flac"},
          Case{"FILE image.wav WAVE", "FILE", false, "image.wav"},
          Case{"TITLE Greatest Hits", "TITLE", false, "Greatest"},
          Case{"TITLE \"Open ended", "TITLE", false, "Open ended"}, Case{"TITLE \"\"", "TITLE", false, ""},
          Case{"TITLE  \t", "TITLE", false, nullptr},
          Case{"GENRE Progressive Rock", "GENRE", true, "Progressive Rock"},
          Case{"genre \"Art Pop\" x", "GENRE", true, "Art Pop"}, Case{"DATE ", "DATE", true, nullptr}}) {
        const std::optional<QString> value =
            c.rem ? CUEParser::remValue(c.line, c.keyword) : CUEParser::unquote(c.line, c.keyword);
        if (c.value == nullptr) {
            EXPECT_FALSE(value) << c.line;
        } else {
            EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.line;
        }
    }
}

TEST(CUEParserTest, ReadsUtf8WithAByteOrderMarkAndFallsBackToLatin1) {
    TempHome home;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* title;
    };
    const QByteArray sheet = "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"%\"\nINDEX 01 00:00:00\n";
    auto with = [&](const QByteArray& title) { return QByteArray(sheet).replace("%", title); };
    // A byte order mark left in place would stick to FILE, and a sheet without FILE is no sheet.
    // In the Latin-1 row, F1 would open a longer UTF-8 sequence but is followed by a plain "o", so
    // the bytes are not valid UTF-8.
    for (const Case& c : {Case{"utf-8 with BOM", "\xEF\xBB\xBF" + with("Caf\xC3\xA9"), "Café"},
                          Case{"BOM before the first keyword still counts", "\xEF\xBB\xBF" + with("x"), "x"},
                          Case{"latin-1", with("Ni\xF1o \xE0 l'\xE9t\xE9"), "Niño à l'été"}}) {
        const QString path = home.workDir() + "/sheet.cue";
        QFile file(path);
        // Each case reuses the same path, so the previous bytes must go. The close() below makes
        // sure the new ones are written before parseFile() reads them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const std::optional<CUESheet> parsed = CUEParser::parseFile(path);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->audioFileName, "a.flac") << c.name;
        ASSERT_EQ(parsed->tracks.size(), 1u) << c.name;
        EXPECT_EQ(parsed->tracks[0].title, QString::fromUtf8(c.title)) << c.name;
    }
    EXPECT_FALSE(CUEParser::parseFile(home.workDir() + "/missing.cue"));
}
