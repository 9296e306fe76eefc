/*
 * Checks listing, paging, searching and row mapping of artists. SetUp creates six artists by name
 * through TrackDAO, and the tests read them back through ArtistDAO, comparing whole lists so that
 * the order counts too. The larger search test adds 120 more and takes a plain LIKE statement as
 * its reference.
 */
#include "database/ArtistDAO.h"
#include "database/TrackDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<Artist>& artists) {
    QStringList result;
    for (const Artist& a : artists) {
        result << a.name;
    }
    return result;
}

class ArtistDAOTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Four names contain "ab" in differing case and position; Zed and Nothing do not, so a
        // search for it must leave them out.
        for (const char* name : {"The Cabs", "Abba", "xAByz", "aB", "Zed", "Nothing"}) {
            ASSERT_TRUE(tracks.findOrCreateArtist(name));
        }
    }
    TestLibrary lib;
    TrackDAO tracks{lib.db()};
    ArtistDAO dao{lib.db()};
};

TEST_F(ArtistDAOTest, ArtistsComeByTheirSortNameAndInPages) {
    // The order follows lower-case names without the article: ab, abba, cabs, nothing, xabyz, zed.
    EXPECT_EQ(names(dao.getAllArtists()), QStringList({"aB", "Abba", "The Cabs", "Nothing", "xAByz", "Zed"}));
    EXPECT_EQ(names(dao.getAllArtists(2, 2)), QStringList({"The Cabs", "Nothing"}));
    EXPECT_EQ(names(dao.getArtistsPage(2, 4)), QStringList({"xAByz", "Zed"}));
    const Artist first = dao.getAllArtists(1).first();
    EXPECT_EQ(dao.getArtist(first.id), first);
    EXPECT_FALSE(dao.getArtist(999));
}

TEST_F(ArtistDAOTest, SearchIgnoresAsciiCaseAndStopsAtTheLimit) {
    EXPECT_EQ(names(dao.searchArtists("ab", 10)), QStringList({"aB", "Abba", "The Cabs", "xAByz"}));
    EXPECT_EQ(dao.searchArtists("ab", 2).size(), 2);
    EXPECT_TRUE(dao.searchArtists("qq", 10).isEmpty());
}

TEST_F(ArtistDAOTest, SearchGivesTheRowsOfThePlainStatementInItsOrder) {
    for (int i = 0; i < 120; ++i) {
        // 53 and 120 share no factor, so the numbers stay distinct but arrive unsorted: i = 0
        // gives Band_000 b%, i = 1 gives Band_053 a. The names hold a literal _ and %, which the
        // queries also use as wildcards.
        ASSERT_TRUE(tracks.findOrCreateArtist(
            QString("Band_%1 %2").arg((i * 53) % 120, 3, 10, QChar('0')).arg(i % 3 ? "a" : "b%")));
    }
    for (const char* query : {"a", "AB", "band_1", "_", "%", "b%", "1 a", "zz", ""}) {
        for (qint64 limit : {100, 5}) {
            QList<std::int64_t> expected;
            for (const DatabaseRow& row :
                 lib.db().query("SELECT id FROM artists\nWHERE name LIKE ?\nORDER BY name_sort\nLIMIT ?",
                                {QString("%") + query + "%", limit})) {
                expected << *row.value("id").integer();
            }
            QList<std::int64_t> got;
            for (const Artist& a : dao.searchArtists(query, limit)) {
                got << a.id;
            }
            EXPECT_EQ(got, expected) << query << " limit " << limit;
        }
    }
}

TEST_F(ArtistDAOTest, RowMappingNeedsIdAndNameAndDefaultsTheRest) {
    const auto artist = ArtistDAO::artistFromRow({{"id", 3}, {"name", "The Band"}});
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->nameSort, "band");
    EXPECT_EQ(artist->albumCount, 0);
    EXPECT_FALSE(artist->profileImagePath);
    EXPECT_FALSE(ArtistDAO::artistFromRow({{"id", 3}}));
    // An id given as the text "3" is refused, not converted.
    EXPECT_FALSE(ArtistDAO::artistFromRow({{"id", "3"}, {"name", "x"}}));
}

} // namespace
