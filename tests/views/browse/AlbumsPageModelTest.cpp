// The albums page's orders and letter sections over albums read from a real library file.
#include "views/browse/AlbumsPageModel.h"

#include "database/AlbumDAO.h"
#include "shared/Collation.h"
#include "support/TestLibrary.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct AlbumRow {
    const char* title; // UTF-8
    const char* artist;
    int year; // 0: none
};

class AlbumsPageModelTest : public ::testing::Test {
protected:
    TestLibrary library;

    QList<Album> albumsOf(const QList<AlbumRow>& rows) {
        int n = 0;
        for (const AlbumRow& row : rows) {
            AudioMetadata m = TestLibrary::metadata(QStringLiteral("t%1").arg(n++), QStringLiteral("Song"));
            m.album = QString::fromUtf8(row.title);
            if (row.artist) {
                m.artist = QString::fromUtf8(row.artist);
            }
            if (row.year) {
                m.year = row.year;
            }
            EXPECT_NE(library.addTrack(m), 0);
        }
        return AlbumDAO(library.db()).getAllAlbums();
    }

    static QStringList titles(const QList<Album>& albums) {
        QStringList out;
        for (const Album& a : albums) {
            out << a.title;
        }
        return out;
    }
    static QStringList layout(const QList<AlbumsPageModel::Section>& sections) {
        QStringList out;
        for (const auto& s : sections) {
            out << s.letter + ": " + titles(s.rows).join(", ");
        }
        return out;
    }
};

TEST_F(AlbumsPageModelTest, TitleOrderHasLetterSectionsWithHashFirstAndAccentsAfterZ) {
    const QList<Album> albums = albumsOf({{"abbey road", "The Beatles", 1969},
                                          {"10cc hits", "10cc", 0},
                                          {"\xc3\xa9mile", "Band", 0},
                                          {"Zebra", "Z", 0},
                                          {"The Wall", "Pink Floyd", 1979},
                                          {"\"Heroes\"", "David Bowie", 1977},
                                          {"\xc3\x9f-Bahn", "Kraftwerk", 0}});
    const AlbumSortOrder::Case order = AlbumSortOrder::Case::title;
    ASSERT_TRUE(AlbumsPageModel::showsSections(order));
    const QList<Album> sorted = AlbumsPageModel::sortedAlbums(albums, order);
    EXPECT_EQ(layout(AlbumsPageModel::sections(sorted, order)),
              (QStringList{"#: \"Heroes\", 10cc hits", "A: abbey road", "SS: \xc3\x9f-Bahn", "W: The Wall",
                           "Z: Zebra", "\xc3\x89: \xc3\xa9mile"}));
    EXPECT_EQ(lettersOf(AlbumsPageModel::sections(sorted, order)),
              (QSet<QString>{"#", "A", "SS", "W", "Z", "\xc3\x89"}));
}

TEST_F(AlbumsPageModelTest, ArtistOrderSortsByTheFullNameButFilesPastTheArticle) {
    const QList<Album> albums = albumsOf({{"Revolver", "The Beatles", 0},
                                          {"Anonymous", nullptr, 0},
                                          {"Unplugged", "Unwound", 0},
                                          {"Blue", "Bjork", 0},
                                          {"Tidal", "A Tribe", 0},
                                          {"Angles", "An Alias", 0},
                                          {"Lower", "the band", 0}});
    const AlbumSortOrder::Case order = AlbumSortOrder::Case::artist;
    const QList<Album> sorted = AlbumsPageModel::sortedAlbums(albums, order);
    // The album without an artist comes first; the articles count in the order.
    EXPECT_EQ(titles(sorted),
              (QStringList{"Anonymous", "Tidal", "Angles", "Blue", "Lower", "Revolver", "Unplugged"}));
    EXPECT_EQ(layout(AlbumsPageModel::sections(sorted, order)),
              (QStringList{"A: Angles", "B: Blue, Revolver", "T: Tidal, Lower", "U: Anonymous, Unplugged"}));
}

TEST_F(AlbumsPageModelTest, YearAndRecentlyAddedOrdersAreStableAndHaveNoSections) {
    const QList<Album> albums =
        albumsOf({{"b", "x", 2001}, {"a", "x", 1999}, {"d", "x", 0}, {"c", "x", 2001}});
    EXPECT_EQ(titles(albums), (QStringList{"a", "b", "c", "d"})); // read in sort-title order
    EXPECT_EQ(titles(AlbumsPageModel::sortedAlbums(albums, AlbumSortOrder::Case::year)),
              (QStringList{"b", "c", "a", "d"}));

    library.db().execute("UPDATE albums SET date_added = 100 WHERE title IN ('a', 'c')");
    library.db().execute("UPDATE albums SET date_added = 200 WHERE title = 'd'");
    library.db().execute("UPDATE albums SET date_added = 50 WHERE title = 'b'");
    const QList<Album> dated = AlbumDAO(library.db()).getAllAlbums();
    EXPECT_EQ(titles(AlbumsPageModel::sortedAlbums(dated, AlbumSortOrder::Case::recentlyAdded)),
              (QStringList{"d", "a", "c", "b"}));
    for (AlbumSortOrder::Case order : {AlbumSortOrder::Case::year, AlbumSortOrder::Case::recentlyAdded}) {
        EXPECT_FALSE(AlbumsPageModel::showsSections(order));
        EXPECT_EQ(AlbumsPageModel::sectionKey(albums.first(), order), QString());
    }
}

TEST_F(AlbumsPageModelTest, TheCLocaleSortsLikeEnglish) {
    const QList<Album> albums = albumsOf({{"beta", "x", 0},
                                          {"Alpha", "x", 0},
                                          {"\xc3\xa9t\xc3\xa9", "x", 0},
                                          {"album", "x", 0},
                                          {"Eve", "x", 0}});
    const QStringList english = titles(AlbumsPageModel::sortedAlbums(albums, AlbumSortOrder::Case::title));
    EXPECT_EQ(english, (QStringList{"album", "Alpha", "beta", "\xc3\xa9t\xc3\xa9", "Eve"}));
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    Collation::resetForLocaleChange();
    const QStringList underC = titles(AlbumsPageModel::sortedAlbums(albums, AlbumSortOrder::Case::title));
    QLocale::setDefault(before);
    Collation::resetForLocaleChange();
    EXPECT_EQ(underC, english);
}

TEST(AlbumSortOrderTest, CasesRawValuesAndMenuTexts) {
    QStringList raw;
    QStringList menu;
    for (AlbumSortOrder::Case order : AlbumSortOrder::allCases()) {
        raw << AlbumSortOrder::rawValue(order);
        menu << AlbumSortOrder::displayName(order);
        EXPECT_EQ(AlbumSortOrder::fromRawValue(AlbumSortOrder::rawValue(order)), order);
    }
    EXPECT_EQ(raw, (QStringList{"title", "artist", "year", "recentlyAdded"}));
    EXPECT_EQ(menu, (QStringList{"Title (A-Z)", "Artist (A-Z)", "Year (Newest)", "Recently Added"}));
    EXPECT_FALSE(AlbumSortOrder::fromRawValue("Title").has_value());
}

} // namespace
