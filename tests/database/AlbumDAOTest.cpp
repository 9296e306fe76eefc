/*
 * Checks the album queries on a library created afresh for each test. Albums are not inserted
 * directly: addAlbum stores a track through TrackDAO, and the tests read the resulting album rows
 * back through AlbumDAO. Lists are compared in order, so sorting is tested along with selection.
 * Search is also held against a plain LIKE statement on the same database, and row mapping is
 * tested on hand-built rows.
 */
#include "database/AlbumDAO.h"
#include "database/TrackDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<Album>& albums) {
    QStringList result;
    for (const Album& a : albums) {
        result << a.title;
    }
    return result;
}

class AlbumDAOTest : public ::testing::Test {
protected:
    // The running number n gives each track its own key. A failed ASSERT_TRUE returns from this
    // helper alone, and the calling test goes on.
    void addAlbum(const QString& title, std::optional<QString> artist,
                  std::optional<std::int64_t> year = {}) {
        AudioMetadata m = TestLibrary::metadata(QString::number(n++), "t");
        m.album = title;
        m.artist = std::move(artist);
        m.year = year;
        ASSERT_TRUE(tracks.insertTrack(m));
    }
    // lib must stay above the two DAOs: members are constructed in this order and both take
    // lib.db().
    TestLibrary lib;
    TrackDAO tracks{lib.db()};
    AlbumDAO dao{lib.db()};
    int n = 0;
};

TEST_F(AlbumDAOTest, AllAlbumsComeInSortOrderAndPages) {
    for (int i = 0; i < 200; ++i) {
        // Padding to three digits makes text order equal number order: 7 becomes Album 007, which
        // sorts before Album 010.
        addAlbum(QString("Album %1").arg(i, 3, 10, QChar('0')), std::nullopt);
    }
    EXPECT_EQ(dao.getAllAlbums().size(), 200);
    const QList<Album> page = dao.getAllAlbums(50, 100);
    ASSERT_EQ(page.size(), 50);
    EXPECT_EQ(page.first().title, "Album 100");
    EXPECT_EQ(page.last().title, "Album 149");
    EXPECT_EQ(titles(dao.getAlbumsPage(2, 198)), QStringList({"Album 198", "Album 199"}));
}

TEST_F(AlbumDAOTest, AlbumsOfAnArtistSearchAndRecentlyAdded) {
    addAlbum("The Early", "Band", 1990);
    addAlbum("Late", "Band", 2010);
    addAlbum("Other", "Someone", 2000);
    const auto band = tracks.findOrCreateArtist("Band");
    // The default order is newest year first, 2010 before 1990. By title_sort the article does not
    // count, so The Early sorts as early, ahead of Late.
    EXPECT_EQ(titles(dao.getAlbumsByArtist(*band)), QStringList({"Late", "The Early"}));
    EXPECT_EQ(titles(dao.getAlbumsByArtist(*band, "title_sort")), QStringList({"The Early", "Late"}));
    EXPECT_EQ(titles(dao.searchAlbums("AT", 10)), QStringList({"Late"}));
    EXPECT_EQ(titles(dao.searchAlbums("some", 10)), QStringList({"Other"})) << "matches the album artist";
    ASSERT_TRUE(lib.db().execute("UPDATE albums SET date_added = 5.0 WHERE title = 'Late'"));
    EXPECT_EQ(titles(dao.getRecentlyAddedAlbums(1)).size(), 1);
    EXPECT_NE(dao.getRecentlyAddedAlbums(3).first().title, "Late");
    EXPECT_EQ(dao.getAlbum(dao.getAllAlbums().first().id)->title, "The Early");
    EXPECT_FALSE(dao.getAlbum(999));
}

TEST_F(AlbumDAOTest, AnOrderTextThatIsNotAPlainColumnListIsRefused) {
    addAlbum("A", "Band", 1990);
    addAlbum("B", "Band", 2010);
    const auto band = tracks.findOrCreateArtist("Band");
    // Each text has to be refused and the query has to fall back to its default order. The years
    // tell that apart from a title sort: newest first gives B (2010), A (1990), while titles would
    // give A, B.
    const char* const unsafe[] = {"year; DROP TABLE albums", "(SELECT 1)", "year DESC --", "nosuchcolumn",
                                  ""};
    for (const char* order : unsafe) {
        EXPECT_FALSE(AlbumDAO::isSafeOrderBy(order)) << order;
        EXPECT_EQ(titles(dao.getAlbumsByArtist(*band, order)), QStringList({"B", "A"})) << order;
    }
    EXPECT_TRUE(AlbumDAO::isSafeOrderBy("year DESC, title_sort"));
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM albums"), "2");
}

TEST_F(AlbumDAOTest, RowMappingFallsBackForMissingSortKeyAndCounts) {
    const DatabaseRow row{{"id", 1},
                          {"title", "The Wall"},
                          {"date_added", 3.0},
                          {"title_sort", DatabaseValue()},
                          {"total_duration", DatabaseValue()},
                          {"track_count", DatabaseValue()}};
    const auto album = AlbumDAO::albumFromRow(row);
    ASSERT_TRUE(album);
    EXPECT_EQ(album->titleSort, "wall");
    EXPECT_EQ(album->trackCount, 0);
    EXPECT_EQ(album->totalDuration, 0.0);
    EXPECT_FALSE(album->artistId);
    for (const char* required : {"id", "title", "date_added"}) {
        DatabaseRow missing = row;
        missing.remove(required);
        EXPECT_FALSE(AlbumDAO::albumFromRow(missing)) << required;
    }
    DatabaseRow wrong = row;
    // The integer 3 is refused where the real 3.0 was accepted: the mapping does not convert
    // between number types.
    wrong.insert("date_added", 3);
    EXPECT_FALSE(AlbumDAO::albumFromRow(wrong));
}

TEST_F(AlbumDAOTest, SearchGivesTheRowsOfThePlainStatementInItsOrder) {
    const char* const words[] = {"Red", "Blue", "Late", "Over", "Easy", "ab_c", "100%"};
    for (int i = 0; i < 140; ++i) {
        // 37 and 140 share no factor, so each number from 0 to 139 occurs once, in scattered
        // order: i = 1 gives Blue 037, i = 8 gives Blue 016. A search that left out the sorting
        // would show up.
        addAlbum(QString("%1 %2").arg(words[i % 7]).arg((i * 37) % 140, 3, 10, QChar('0')),
                 QString("Artist %1").arg(words[(i / 7) % 7]));
    }
    const char* const queries[] = {"e", "AT", "blue 0", "artist late", "%", "_", "b_c", "0%", "zz", " ", ""};
    for (const char* query : queries) {
        // The query "artist late" matches 21 albums by artist name, so 7 cuts its list and 100
        // does not.
        for (qint64 limit : {100, 7}) {
            // The query goes in unescaped, so a typed % or _ acts as a LIKE wildcard, and
            // searchAlbums has to agree.
            const QString like = QString("%") + query + "%";
            QList<std::int64_t> expected;
            for (const DatabaseRow& row :
                 lib.db().query("SELECT id FROM albums\nWHERE title LIKE ? OR artist_name LIKE ?\n"
                                "ORDER BY title_sort\nLIMIT ?",
                                {like, like, limit})) {
                expected << *row.value("id").integer();
            }
            QList<std::int64_t> got;
            for (const Album& a : dao.searchAlbums(query, limit)) {
                got << a.id;
            }
            EXPECT_EQ(got, expected) << query << " limit " << limit;
        }
    }
}

} // namespace
