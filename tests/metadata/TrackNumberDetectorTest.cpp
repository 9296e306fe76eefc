#include "metadata/TrackNumberDetector.h"

#include <gtest/gtest.h>

namespace {

Track trackAt(std::int64_t id, const QString& path) {
    Track track;
    track.id = id;
    track.filePath = path;
    return track;
}

TEST(TrackNumberDetectorTest, ReadsTheNumberAtTheStartOfAFileName) {
    const struct {
        const char* path;
        int number;
    } cases[] = {
        {"/m/01 - Intro.flac", 1},
        {"/m/1. Song.mp3", 1},
        {"/m/12_Song.ogg", 12},
        {"/m/03) Song.flac", 3},
        {"/m/(03) Song.flac", 3}, // the second pattern only
        {"/m/( 7 ) - Song.flac", 7},
        {"/m/101 Song.flac", 101},
        {"/m/1234 Song.flac", 0}, // a fourth digit where a separator must be
        {"/m/Track 01.flac", 0},
        {"/m/01Song.flac", 0},
        {"/m/07.flac", 0}, // only digits once the extension is gone
        {"/m/00 Song.flac", 0},
        {"/m/01.Intro.flac", 1},         // only the last dot starts the extension
        {"/m/01\u00a0x.flac", 1},        // a no-break space separates
        {"/m/02\u3000Song.flac", 2},     // so does an ideographic space
        {"/m/\u0661\u0662 - x.flac", 0}, // Arabic-Indic digits are not a track number
        {"/m/\uff11\uff12 - x.flac", 0}, // nor full-width ones
        {"/m/05 - Song", 5},             // no extension at all
        {"/m/1.2.3 Song.flac", 1},
    };
    for (const auto& c : cases) {
        const QString name = TrackNumberDetector::fileNameOf(QString::fromUtf8(c.path));
        EXPECT_EQ(TrackNumberDetector::trackNumberFromFileName(name), c.number) << c.path;
    }
}

TEST(TrackNumberDetectorTest, ReportsAllSomeOrNone) {
    const auto all = TrackNumberDetector::detect(
        {trackAt(1, "/m/01 - a.flac"), trackAt(2, "/m/02 - b.flac"), trackAt(3, "/m/03 - c.flac")});
    EXPECT_EQ(all.status,
              "Track numbers detected from filenames. They will be applied individually on save.");
    EXPECT_EQ(all.marker, "Auto");
    EXPECT_TRUE(all.complete) << "a note, not a warning";
    EXPECT_EQ(all.numbers, (QHash<std::int64_t, int>{{1, 1}, {2, 2}, {3, 3}}));

    const auto some = TrackNumberDetector::detect(
        {trackAt(1, "/m/01 - a.flac"), trackAt(2, "/m/b.flac"), trackAt(3, "/m/03 - c.flac")});
    EXPECT_EQ(some.status, "Could only detect 2/3 track numbers. Set missing ones manually.");
    EXPECT_EQ(some.marker, "Auto (partial)");
    EXPECT_FALSE(some.complete);
    EXPECT_EQ(some.numbers, (QHash<std::int64_t, int>{{1, 1}, {3, 3}}));

    const auto none = TrackNumberDetector::detect({trackAt(1, "/m/a.flac"), trackAt(2, "/m/00 b.flac")});
    EXPECT_EQ(none.status, "Could not detect track numbers from filenames. Set them manually.");
    EXPECT_FALSE(none.marker);
    EXPECT_FALSE(none.complete);
    EXPECT_TRUE(none.numbers.isEmpty());
}

} // namespace
