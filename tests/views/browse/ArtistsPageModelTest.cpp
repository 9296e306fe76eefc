// The artists page's orders and sections over artists read from a real library file.
#include "views/browse/ArtistsPageModel.h"

#include "database/ArtistDAO.h"
#include "shared/Collation.h"
#include "support/TestLibrary.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

class ArtistsPageModelTest : public ::testing::Test {
protected:
    TestLibrary library;

    QList<Artist> artistsOf(const QStringList& names) {
        int n = 0;
        for (const QString& name : names) {
            AudioMetadata m = TestLibrary::metadata(QStringLiteral("t%1").arg(n++), QStringLiteral("Song"));
            m.artist = name;
            EXPECT_NE(library.addTrack(m), 0);
        }
        return ArtistDAO(library.db()).getAllArtists();
    }
    static QStringList layout(const QList<ArtistsPageModel::Section>& sections) {
        QStringList out;
        for (const auto& s : sections) {
            QStringList names;
            for (const Artist& a : s.rows) {
                names << a.name;
            }
            out << s.letter + ": " + names.join(", ");
        }
        return out;
    }
    QStringList layoutIn(ArtistSortOrder::Case order, const QList<Artist>& artists) {
        return layout(ArtistsPageModel::sections(ArtistsPageModel::sortedArtists(artists, order)));
    }
};

TEST_F(ArtistsPageModelTest, SectionsComeFromTheSortNameAndKeepTheirOrderInEverySort) {
    const QList<Artist> artists =
        artistsOf({"The Beatles", "ABBA", "Bjork", "10cc", "\"Weird Al\"", "\xc3\xa9mile", "Air",
                   "e\xcc\x81"
                   "clair",
                   "\xc3\x9f"
                   "ound",
                   "Zappa"});
    EXPECT_EQ(layoutIn(ArtistSortOrder::Case::name, artists),
              (QStringList{"#: \"Weird Al\", 10cc", "A: ABBA, Air", "B: The Beatles, Bjork",
                           "SS: \xc3\x9f"
                           "ound",
                           "Z: Zappa",
                           "\xc3\x89: e\xcc\x81"
                           "clair, \xc3\xa9mile"}));
    // Z-A reverses only the order inside each section.
    EXPECT_EQ(layoutIn(ArtistSortOrder::Case::nameDesc, artists),
              (QStringList{"#: 10cc, \"Weird Al\"", "A: Air, ABBA", "B: Bjork, The Beatles",
                           "SS: \xc3\x9f"
                           "ound",
                           "Z: Zappa",
                           "\xc3\x89: \xc3\xa9mile, e\xcc\x81"
                           "clair"}));
}

TEST_F(ArtistsPageModelTest, MostAlbumsIsStableOverTheLoadedOrder) {
    artistsOf({"Cara", "Abe", "Bea", "Dan"});
    library.db().execute("UPDATE artists SET album_count = 2 WHERE name IN ('Cara', 'Abe')");
    library.db().execute("UPDATE artists SET album_count = 5 WHERE name = 'Dan'");
    library.db().execute("UPDATE artists SET album_count = 1 WHERE name = 'Bea'");
    const QList<Artist> artists = ArtistDAO(library.db()).getAllArtists();
    QStringList names;
    for (const Artist& a : ArtistsPageModel::sortedArtists(artists, ArtistSortOrder::Case::mostAlbums)) {
        names << a.name;
    }
    EXPECT_EQ(names, (QStringList{"Dan", "Abe", "Cara", "Bea"}));
    EXPECT_EQ(layoutIn(ArtistSortOrder::Case::mostAlbums, artists),
              (QStringList{"A: Abe", "B: Bea", "C: Cara", "D: Dan"}));
}

TEST_F(ArtistsPageModelTest, TheCLocaleGivesTheSameResults) {
    const QList<Artist> artists = artistsOf({"beck", "Bach", "\xc3\x89lan", "eve", "Adele"});
    const QStringList english = layoutIn(ArtistSortOrder::Case::name, artists);
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    Collation::resetForLocaleChange();
    const QStringList underC = layoutIn(ArtistSortOrder::Case::name, artists);
    QLocale::setDefault(before);
    Collation::resetForLocaleChange();
    EXPECT_EQ(english, (QStringList{"A: Adele", "B: Bach, beck", "E: eve", "\xc3\x89: \xc3\x89lan"}));
    EXPECT_EQ(underC, english);
}

TEST(ArtistSortOrderTest, CasesRawValuesAndTitles) {
    QStringList raw;
    QStringList titles;
    for (ArtistSortOrder::Case order : ArtistSortOrder::allCases()) {
        raw << ArtistSortOrder::rawValue(order);
        titles << ArtistSortOrder::title(order);
        EXPECT_EQ(ArtistSortOrder::fromRawValue(ArtistSortOrder::rawValue(order)), order);
    }
    EXPECT_EQ(raw, (QStringList{"name", "nameDesc", "mostAlbums"}));
    EXPECT_EQ(titles, (QStringList{"Name (A-Z)", "Name (Z-A)", "Most Albums"}));
    EXPECT_FALSE(ArtistSortOrder::fromRawValue("popular").has_value());
}

} // namespace
