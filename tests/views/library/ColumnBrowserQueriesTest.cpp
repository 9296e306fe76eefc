/*
 * Runs the column browser's statements for genres, artists, albums and tracks against a small
 * library and compares the rows read back. A selection holds up to three exact values, and each
 * column is narrowed only by the choices to its left, while the tracks follow all three. Building
 * a statement and reading it are separate steps, so a broken statement can be passed to the
 * readers too.
 */
#include "views/library/ColumnBrowserQueries.h"

#include "database/TrackDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

class ColumnBrowserQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct Row {
            const char* title;
            const char* genre;
            const char* artist;
            const char* album;
        };
        // The rows differ on purpose in letter case, in a missing genre or album, and in a genre
        // that would change the query if it were pasted into the SQL text.
        const Row rows[] = {
            {"b-one", "rock", "Zebra", "Stripes"},   {"a-two", "Rock", "apple", "Orchard"},
            {"c-three", "Rock", "Zebra", "Orchard"}, {"d-four", nullptr, "apple", "Stripes"},
            {"e-five", "Jazz", "Zebra", nullptr},    {"f-six", "x' OR '1'='1", "Mallory", "Drop"},
        };
        for (const Row& r : rows) {
            AudioMetadata m = TestLibrary::metadata(r.title, r.title);
            // A null leaves the field unset, so "d-four" has no genre and "e-five" no album. They
            // show up among the tracks but add no empty value to a column.
            if (r.genre) {
                m.genre = QString(r.genre);
            }
            m.artist = QString(r.artist);
            if (r.album) {
                m.album = QString(r.album);
            }
            ASSERT_TRUE(TrackDAO(lib.db()).insertTrack(m));
        }
    }
    QStringList titles(const ColumnSelection& selection) {
        QStringList result;
        for (const Track& t :
             ColumnBrowserQueries::readTracks(lib.db(), ColumnBrowserQueries::tracks(selection))) {
            result << t.title;
        }
        return result;
    }

    TestLibrary lib;
};

TEST_F(ColumnBrowserQueriesTest, ColumnsListExactValuesInByteOrderNarrowedByTheColumnsToTheirLeft) {
    DatabaseManager& db = lib.db();
    // Byte order puts capitals before small letters, so "Rock" and "rock" are two values and
    // "rock" follows.
    EXPECT_EQ(ColumnBrowserQueries::readValues(db, ColumnBrowserQueries::genres(), "genre_name"),
              QStringList({"Jazz", "Rock", "rock", "x' OR '1'='1"}));
    struct Case {
        ColumnSelection selection;
        QStringList artists;
        QStringList albums;
        QStringList tracks;
    };
    // Choosing "Rock" and "Zebra" still lists "apple" among the artists, because a column ignores
    // its own choice, but leaves just "Orchard" and "c-three" to the right. "ROCK" matches
    // nothing, as case counts.
    const Case cases[] = {
        {{},
         {"Mallory", "Zebra", "apple"},
         {"Drop", "Orchard", "Stripes"},
         {"a-two", "b-one", "c-three", "d-four", "e-five", "f-six"}},
        {{"rock", {}, {}}, {"Zebra"}, {"Stripes"}, {"b-one"}},
        {{"Rock", {}, {}}, {"Zebra", "apple"}, {"Orchard"}, {"a-two", "c-three"}},
        {{"Rock", "Zebra", {}}, {"Zebra", "apple"}, {"Orchard"}, {"c-three"}},
        // An album chosen alone lists every album of that exact title.
        {{{}, {}, "Stripes"},
         {"Mallory", "Zebra", "apple"},
         {"Drop", "Orchard", "Stripes"},
         {"b-one", "d-four"}},
        {{{}, "apple", {}}, {"Mallory", "Zebra", "apple"}, {"Orchard", "Stripes"}, {"a-two", "d-four"}},
        {{"ROCK", {}, {}}, {}, {}, {}},
        // A value is a value, never part of the statement.
        {{"x' OR '1'='1", {}, {}}, {"Mallory"}, {"Drop"}, {"f-six"}},
    };
    for (const Case& c : cases) {
        // Names the failing case by its choices, with "-" for a column without one, as in
        // "Rock/Zebra/-".
        const std::string label = c.selection.genre.value_or("-").toStdString() + "/" +
                                  c.selection.artist.value_or("-").toStdString() + "/" +
                                  c.selection.album.value_or("-").toStdString();
        EXPECT_EQ(
            ColumnBrowserQueries::readValues(db, ColumnBrowserQueries::artists(c.selection), "artist_name"),
            c.artists)
            << label;
        EXPECT_EQ(
            ColumnBrowserQueries::readValues(db, ColumnBrowserQueries::albums(c.selection), "album_title"),
            c.albums)
            << label;
        EXPECT_EQ(titles(c.selection), c.tracks) << label;
    }
}

TEST_F(ColumnBrowserQueriesTest, AFailingStatementReadsAsEmpty) {
    ColumnBrowserQueries::Statement broken{"SELECT DISTINCT nothing FROM nowhere", {}};
    EXPECT_TRUE(ColumnBrowserQueries::readValues(lib.db(), broken, "nothing").isEmpty());
    EXPECT_TRUE(ColumnBrowserQueries::readTracks(lib.db(), broken).isEmpty());
    // The statement is valid here, but its result has no column called "other", and that reads as
    // empty as well.
    EXPECT_TRUE(
        ColumnBrowserQueries::readValues(lib.db(), ColumnBrowserQueries::genres(), "other").isEmpty());
}

} // namespace
