/*
 * Follows a CUE sheet from its FILE line to database rows. The first tests take the steps one at a
 * time on small files: finding the audio file, keeping it inside the library folder, collecting
 * the files that sheets cover, and cutting the tracks into time spans. Later tests use a generated
 * FLAC, first for its audio facts and then, through the CueSheetScanTest fixture, for
 * scanCueSheet(), which joins the steps and writes through TrackDAO. Sub-tracks of one image share
 * its path and differ by a "#trackNN" ending, which identifies their rows.
 */
#include "library/CueSheetScanner.h"

#include "database/TrackDAO.h"
#include "library/CUEParser.h"
#include "support/AudioFixtures.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Replaces the content of a file that is already there, which the rescan tests rely on. A failed
// ASSERT leaves only this helper, not the calling test. The file is closed, and so written out,
// when the function returns.
void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray sheetFor(const QString& audioName) {
    return "PERFORMER \"Band\"\nFILE \"" + audioName.toUtf8() +
           "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n";
}

// value() throws if the text gives no sheet, so a mistyped sheet fails its test at once.
CUESheet parsed(const char* text) {
    return CUEParser::parse(QString::fromUtf8(text)).value();
}

} // namespace

TEST(CueSheetScannerTest, FallbackSearchForAMissingFile) {
    struct Case {
        const char* name;
        QStringList files;
        const char* baseName;
        const char* expected; // nullptr: none
    };
    // A lone candidate wins by being alone; among several, the name must match the sheet's without
    // regard to case. In the row with six extensions all the names match "X", and the expected
    // x.aif is the first of them in name order.
    const Case cases[] = {
        {"the only candidate, whatever its name",
         {"disc.flac", "cover.jpg", "notes.txt"},
         "sheet",
         "disc.flac"},
        {"of several, the one named like the sheet", {"a.flac", "Live.FLAC"}, "live", "Live.FLAC"},
        {"of several, none named like the sheet", {"a.flac", "b.flac"}, "c", nullptr},
        {"an mp3 image is never a fallback", {"image.mp3"}, "image", nullptr},
        {"hidden files are passed over", {".image.flac"}, ".image", nullptr},
        {"every fallback extension", {"x.wav", "x.ape", "x.wv", "x.alac", "x.aiff", "x.aif"}, "X", "x.aif"},
        {"nothing at all", {}, "x", nullptr},
    };
    TempHome home;
    int n = 0;
    for (const Case& c : cases) {
        // A folder of its own for each case, since a file left over from an earlier one would
        // change the number of candidates.
        const QString folder = home.workDir() + QStringLiteral("/case%1").arg(n++);
        QDir().mkpath(folder);
        for (const QString& file : c.files) {
            touch(folder + "/" + file);
        }
        const std::optional<QString> found = CueSheetScanner::findAudioFile(folder, c.baseName);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found) << c.name;
        } else {
            EXPECT_EQ(found, folder + "/" + c.expected) << c.name;
        }
    }
    EXPECT_FALSE(CueSheetScanner::findAudioFile(home.workDir() + "/missing", "x"));
}

TEST(CueSheetScannerTest, AudioFileMustLieInsideTheLibraryFolder) {
    TempHome home;
    const QString library = home.workDir() + "/Music";
    const QString album = library + "/Album";
    touch(home.workDir() + "/secret.flac");
    touch(album + "/image.mp3");
    touch(album + "/CD1/image.flac");
    // Kept in its own folder so that a search there finds exactly one candidate. Directly in
    // Album, the one file with a fallback extension is the link made below, which leads out of the
    // library.
    touch(album + "/Links/only.flac");
    ASSERT_TRUE(QFile::link(home.workDir() + "/secret.flac", album + "/linked.flac"));

    struct Case {
        const char* name;
        QString cuePath;
        QString fileLine;
        std::optional<QString> expected;
    };
    // The refused targets secret.flac and CD1 do exist, so it is their place or kind that rules
    // them out, not their absence. "../../secret.flac" climbs from Music/Album to the folder above
    // Music. A leading slash does not mean the root of the disk: "/CD1/image.flac" is looked up
    // below the sheet's folder.
    const Case cases[] = {
        {"an existing file named by FILE is used, mp3 or not", album + "/a.cue", "image.mp3",
         album + "/image.mp3"},
        {"FILE reaches into sub-folders", album + "/a.cue", "CD1/image.flac", album + "/CD1/image.flac"},
        {"an absolute FILE stays below the sheet's folder", album + "/a.cue", "/CD1/image.flac",
         album + "/CD1/image.flac"},
        {"FILE escaping the folder", album + "/a.cue", "../../secret.flac", std::nullopt},
        {"a link leading out of the library", album + "/a.cue", "linked.flac", std::nullopt},
        {"a missing FILE with one fallback candidate", album + "/Links/x.cue", "gone.wav",
         album + "/Links/only.flac"},
        {"a folder is not an audio file", album + "/a.cue", "CD1", std::nullopt},
    };
    for (const Case& c : cases) {
        CUESheet sheet;
        sheet.audioFileName = c.fileLine;
        EXPECT_EQ(CueSheetScanner::resolveAudioFile(c.cuePath, sheet, library), c.expected) << c.name;
    }

    // A library folder reached through a link is the folder it leads to.
    ASSERT_TRUE(QFile::link(library, home.workDir() + "/MusicLink"));
    CUESheet sheet;
    sheet.audioFileName = "image.mp3";
    // The result keeps the link's spelling and is not rewritten to the real folder, so it still
    // begins with the library path that was passed in.
    EXPECT_EQ(CueSheetScanner::resolveAudioFile(home.workDir() + "/MusicLink/Album/a.cue", sheet,
                                                home.workDir() + "/MusicLink"),
              home.workDir() + "/MusicLink/Album/image.mp3");
}

TEST(CueSheetScannerTest, CoveredFilesOfTheWholeTreeOrOfChangedFolders) {
    TempHome home;
    const QString library = home.workDir() + "/Music";
    touch(library + "/One/disc.cue", sheetFor("disc.flac"));
    touch(library + "/One/disc.flac");
    touch(library + "/Deep/Er/CD1/img.cue", sheetFor("img.wav"));
    touch(library + "/Deep/Er/CD1/img.wav");
    touch(library + "/Multi/multi.cue",
          "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.flac\" WAVE\nTRACK 02 AUDIO\n"
          "INDEX 01 00:00:00\n");
    touch(library + "/Multi/a.flac");
    touch(library + "/Multi/b.flac");
    touch(library + "/.hidden/x.cue", sheetFor("x.flac"));
    touch(library + "/.hidden/x.flac");
    touch(library + "/Outside/o.CUE", sheetFor("../../escape.flac"));
    touch(home.workDir() + "/escape.flac");
    touch(library + "/Broken/b.cue", "nothing to see");
    touch(library + "/Broken/b.flac");

    EXPECT_EQ(CueSheetScanner::collectCueCoveredFiles(library),
              (QSet<QString>{library + "/One/disc.flac", library + "/Deep/Er/CD1/img.wav"}));
    // Only sheets lying directly in a named folder count: Deep is named, but its sheet is two
    // levels further down and adds nothing. Multi adds nothing because its sheet names two audio
    // files, and Gone, which does not exist, is passed over.
    EXPECT_EQ(
        CueSheetScanner::collectCueCoveredFiles(
            library, QStringList{library + "/One", library + "/Multi", library + "/Deep", library + "/Gone"}),
        QSet<QString>{library + "/One/disc.flac"});
    // An empty list means no folders, not the whole tree as in the call without a list.
    EXPECT_TRUE(CueSheetScanner::collectCueCoveredFiles(library, QStringList{}).isEmpty());
}

TEST(CueSheetScannerTest, SubTrackPaths) {
    EXPECT_EQ(CueSheetScanner::subTrackPath("/m/a.flac", 1), "/m/a.flac#track01");
    EXPECT_EQ(CueSheetScanner::subTrackPath("/m/a.flac", 12), "/m/a.flac#track12");
    // Two digits are the least, not the most, so numbers from 100 up are not cut.
    EXPECT_EQ(CueSheetScanner::subTrackPath("/m/a.flac", 100), "/m/a.flac#track100");
    EXPECT_EQ(CueSheetScanner::subTrackPath("/m/#1.flac", 3), "/m/#1.flac#track03");
}

TEST(CueSheetScannerTest, SubTracksSpanToTheNextStartAndSkipEmptyOnes) {
    // A track ends at the start of the next entry in the sheet, and the last one at the file's
    // duration; it is kept only if the end lies after the start. Track 3 runs from 180 to 360 and
    // stays, while track 2 would run from 300 to 180 and goes. The start that ends a track may
    // belong to one that is itself dropped.
    const CUESheet sheet =
        parsed("PERFORMER \"Band\"\nTITLE \"Album\"\nREM GENRE Rock\nFILE \"a.flac\" WAVE\n"
               "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
               "TRACK 02 AUDIO\nTITLE \"Two\"\nPERFORMER \"Guest\"\nREM GENRE Jazz\n"
               "INDEX 01 05:00:00\n"
               "TRACK 03 AUDIO\nINDEX 01 03:00:00\n" // before track 2: negative
               "TRACK 04 AUDIO\nINDEX 01 06:00:00\n"
               "TRACK 05 AUDIO\nINDEX 01 06:00:00\n" // equal to track 4's start
               "TRACK 06 AUDIO\nINDEX 01 07:00:00\n"
               "TRACK 07 AUDIO\nINDEX 01 09:00:00\n"); // past the file's end
    CueSheetScanner::AudioFacts facts;
    facts.duration = 480.5;
    facts.sampleRate = 44100.0;
    // The fraction is there to show that it is cut off, not rounded: the rows carry 987.
    facts.bitrate = 987.9;
    facts.channelCount = 2;
    facts.bitDepth = 16;
    facts.fileSize = 1234;
    facts.dateModified = QDateTime::fromSecsSinceEpoch(1700000000);

    // The test makes no file at this path, so the rows are built from the sheet, the path and the
    // facts alone.
    const std::vector<AudioMetadata> rows = CueSheetScanner::subTrackMetadata(sheet, "/m/a.flac", facts);
    struct Expected {
        const char* path;
        double start;
        double end;
    };
    // Track 2 would end where track 3 starts, earlier; track 4 where track 5 starts, equal; track 7
    // starts past the file's end. Track 6 ends where track 7 would start, as the sheet says.
    const std::vector<Expected> kept = {{"/m/a.flac#track01", 0, 300},
                                        {"/m/a.flac#track03", 180, 360},
                                        {"/m/a.flac#track05", 360, 420},
                                        {"/m/a.flac#track06", 420, 540}};
    ASSERT_EQ(rows.size(), kept.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].filePath, kept[i].path);
        EXPECT_DOUBLE_EQ(*rows[i].startTime, kept[i].start) << kept[i].path;
        EXPECT_DOUBLE_EQ(*rows[i].endTime, kept[i].end) << kept[i].path;
        EXPECT_DOUBLE_EQ(rows[i].duration, kept[i].end - kept[i].start) << kept[i].path;
        EXPECT_GT(rows[i].duration, 0);
    }

    const AudioMetadata& first = rows.front();
    EXPECT_EQ(first.title, QString("Track 1"));
    EXPECT_EQ(first.artist, QString("Band"));
    EXPECT_EQ(first.albumArtist, QString("Band"));
    EXPECT_EQ(first.album, QString("Album"));
    EXPECT_EQ(first.genre, QString("Rock"));
    EXPECT_EQ(first.trackNumber, 1);
    EXPECT_EQ(first.formatName, QString("FLAC"));
    EXPECT_EQ(first.sampleRate, 44100);
    EXPECT_EQ(first.bitrate, 987);
    EXPECT_EQ(first.channelCount, 2);
    EXPECT_EQ(first.bitDepth, 16);
    EXPECT_EQ(first.fileSize, 1234);
    EXPECT_EQ(first.dateModified, facts.dateModified);
    // Neither the sheet nor the facts offer anything for these fields, so they must stay unset in
    // all kept rows.
    for (const AudioMetadata& row : rows) {
        EXPECT_FALSE(row.composer || row.discNumber || row.grouping || row.comment || row.lyrics ||
                     row.rating || row.bpm || row.replayGainTrackGain || row.replayGainAlbumGain);
    }
}

TEST(CueSheetScannerTest, ASecondIndexUnderOneTrackGivesOneRow) {
    const CUESheet sheet =
        parsed("FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 01 00:10:00\nTRACK 02 AUDIO\n"
               "INDEX 01 00:20:00\n");
    CueSheetScanner::AudioFacts facts;
    facts.duration = 30;
    // A bit rate that is not a number must come out as no value; converting it to an integer would
    // be undefined.
    facts.bitrate = std::nan("");
    const std::vector<AudioMetadata> rows = CueSheetScanner::subTrackMetadata(sheet, "/m/a.flac", facts);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].filePath, "/m/a.flac#track01");
    // The second INDEX 01 makes a second entry for track 1, so the first ends at 10 rather than at
    // track 2's 20. The entry from 10 to 20 would have the same "#track01" path and is left out.
    EXPECT_DOUBLE_EQ(*rows[0].endTime, 10);
    EXPECT_EQ(rows[1].filePath, "/m/a.flac#track02");
    EXPECT_FALSE(rows[0].bitrate);
}

TEST(CueSheetScannerTest, YearsComeFromTheTracksDateElseTheSheets) {
    const CUESheet sheet =
        parsed("REM DATE 1999-05-01\nFILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
               "TRACK 02 AUDIO\nREM DATE 2004\nINDEX 01 00:10:00\n"
               "TRACK 03 AUDIO\nREM DATE \"c. 1970\"\nINDEX 01 00:20:00\n");
    CueSheetScanner::AudioFacts facts;
    facts.duration = 30;
    const std::vector<AudioMetadata> rows = CueSheetScanner::subTrackMetadata(sheet, "/m/a.flac", facts);
    ASSERT_EQ(rows.size(), 3u);
    // The year is the leading part of "1999-05-01". Track 3 has a date of its own, "c. 1970",
    // which gives no year; the sheet's 1999 does not step in, as it does only for a track without
    // a date.
    EXPECT_EQ(rows[0].year, 1999);
    EXPECT_EQ(rows[1].year, 2004);
    EXPECT_FALSE(rows[2].year);
}

TEST(CueSheetScannerTest, AudioFactsOfARealFlacImage) {
    TempHome home;
    AudioFixtures::Spec spec;
    spec.frames = 44100 * 3;
    spec.sampleRate = 44100;
    spec.channels = 2;
    spec.bitDepth = 16;
    QString error;
    const std::optional<QString> flac = AudioFixtures::make(spec, home.workDir(), "image", &error);
    ASSERT_TRUE(flac) << error.toStdString();

    const std::optional<CueSheetScanner::AudioFacts> facts = CueSheetScanner::readAudioFacts(*flac);
    ASSERT_TRUE(facts);
    EXPECT_NEAR(facts->duration, 3.0, 0.001);
    EXPECT_EQ(facts->sampleRate, 44100.0);
    EXPECT_EQ(facts->channelCount, 2);
    EXPECT_EQ(facts->bitDepth, 16);
    EXPECT_EQ(facts->fileSize, QFileInfo(*flac).size());
    EXPECT_EQ(facts->dateModified, QFileInfo(*flac).lastModified());

    // The second start is 1 + 37 / 75 seconds, about 1.493. The last track has no successor, so
    // its end has to come from the duration read from the real file.
    const CUESheet sheet =
        parsed("FILE \"image.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
               "INDEX 01 00:01:37\n");
    const std::vector<AudioMetadata> rows = CueSheetScanner::subTrackMetadata(sheet, *flac, *facts);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(*rows[1].startTime, 1.0 + 37.0 / 75.0, 1e-9);
    EXPECT_NEAR(*rows[1].endTime, 3.0, 0.001);
    EXPECT_EQ(rows[1].formatName, QString("FLAC"));

    touch(home.workDir() + "/fake.flac", "not audio at all");
    EXPECT_FALSE(CueSheetScanner::readAudioFacts(home.workDir() + "/fake.flac"));
    EXPECT_FALSE(CueSheetScanner::readAudioFacts(home.workDir() + "/missing.flac"));
}

namespace {

class CueSheetScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = home_.workDir() + "/Music";
        album_ = library_ + "/Album";
        QDir().mkpath(album_);
        AudioFixtures::Spec spec;
        // Four seconds at 44100 frames a second. The sample rate is left at the default of Spec,
        // and the expected end of the last track, 4.00, depends on that being 44100.
        spec.frames = 44100 * 4;
        QString error;
        const std::optional<QString> flac = AudioFixtures::make(spec, album_, "image", &error);
        ASSERT_TRUE(flac) << error.toStdString();
        flac_ = *flac;
    }
    QString rows() {
        QStringList out;
        // Sorting by path gives track order, as the numbers are padded. A missing time is shown as
        // -1 and a missing year as 0, and the album folder is cut from the path so that expected
        // texts do not depend on the temporary folder.
        for (const DatabaseRow& row : lib_.db().query(
                 "SELECT file_path, title, artist_name, album_title, start_time, end_time, duration, year "
                 "FROM tracks ORDER BY file_path")) {
            out.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                           .arg(row.value("file_path").text().value_or("?").mid(album_.size() + 1),
                                row.value("title").text().value_or("-"),
                                row.value("artist_name").text().value_or("-"),
                                row.value("album_title").text().value_or("-"))
                           .arg(row.value("start_time").real().value_or(-1), 0, 'f', 2)
                           .arg(row.value("end_time").real().value_or(-1), 0, 'f', 2)
                           .arg(row.value("duration").real().value_or(-1), 0, 'f', 2)
                           .arg(row.value("year").integer().value_or(0)));
        }
        return out.join('\n');
    }

    TempHome home_;
    TestLibrary lib_;
    // Needs lib_ to exist already: members are built in the order they are declared.
    TrackDAO dao_{lib_.db()};
    QString library_;
    QString album_;
    QString flac_;
};

} // namespace

TEST_F(CueSheetScanTest, WritesOneRowPerTrackIntoTheRealFile) {
    touch(album_ + "/image.cue",
          "REM DATE 1987\nPERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"image.wav\" WAVE\n"
          "TRACK 01 AUDIO\nTITLE \"Intro\"\nINDEX 01 00:00:00\n"
          "TRACK 02 AUDIO\nTITLE \"Song\"\nINDEX 01 00:01:00\n"
          "TRACK 03 AUDIO\nTITLE \"Zero\"\nINDEX 01 00:01:00\n"
          "TRACK 04 AUDIO\nTITLE \"End\"\nINDEX 01 00:03:00\n");
    // The sheet names image.wav, which is not there, so the lone image.flac beside it is used and
    // its path returned. Tracks 02 and 03 both start at one second, which leaves 02 with no length
    // and without a row.
    EXPECT_EQ(CueSheetScanner::scanCueSheet(album_ + "/image.cue", library_, dao_), flac_);
    const QString expected = "image.flac#track01|Intro|Band|Live|0.00|1.00|1.00|1987\n"
                             "image.flac#track03|Zero|Band|Live|1.00|3.00|2.00|1987\n"
                             "image.flac#track04|End|Band|Live|3.00|4.00|1.00|1987";
    EXPECT_EQ(rows().toStdString(), expected.toStdString());

    // Rescanning a changed sheet adds nothing and changes nothing.
    touch(album_ + "/image.cue",
          "FILE \"image.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"Renamed\"\nINDEX 01 00:00:00\n");
    // The path is returned again although no row is written, so a result means that the sheet
    // stands for this file, not that something was added.
    EXPECT_EQ(CueSheetScanner::scanCueSheet(album_ + "/image.cue", library_, dao_), flac_);
    EXPECT_EQ(rows().toStdString(), expected.toStdString());
}

TEST_F(CueSheetScanTest, UnusableSheetsWriteNothing) {
    // A real FLAC, so that only its place outside the library can rule it out. The unescaped
    // image.flac lies next to the sheet as a lone fallback candidate, and the case also shows that
    // a refused FILE does not fall back to it.
    ASSERT_TRUE(QFile::copy(flac_, home_.workDir() + "/escaped.flac"));
    touch(album_ + "/notes.txt", "hello");
    struct Case {
        const char* name;
        QByteArray sheet;
    };
    const Case cases[] = {
        {"multiple files",
         "FILE \"image.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.flac\" WAVE\n"
         "TRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
        {"FILE escaping the library",
         "FILE \"../../escaped.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"no tracks", "FILE \"image.flac\" WAVE\n"},
        {"not audio", "FILE \"notes.txt\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
    };
    for (const Case& c : cases) {
        touch(album_ + "/sheet.cue", c.sheet);
        EXPECT_FALSE(CueSheetScanner::scanCueSheet(album_ + "/sheet.cue", library_, dao_)) << c.name;
    }
    EXPECT_EQ(rows(), "");
}
