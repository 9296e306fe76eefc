/*
 * Checks which albums fill the rows of the home page, using a test database with a known play
 * history. SetUp() stores the albums with fixed dates, play() adds plays at rising times, and
 * HomeSections::fetch() then reads the newest, the recently played and the most played albums. The
 * last test calls uniqueAlbums() alone and passes its own reader, to see which album ids are asked
 * for.
 */
#include "views/library/HomeSections.h"

#include "database/PlayHistoryDAO.h"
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

class HomeSectionsTest : public ::testing::Test {
protected:
    // Seven albums "A1".."A7" of two tracks each, A7 added last, and one track without an album.
    void SetUp() override {
        for (int album = 1; album <= 7; ++album) {
            for (int n = 1; n <= 2; ++n) {
                // The names read "a<album>-<track>", so "a7-2" is the second track of album A7.
                // The tests use them as keys into ids.
                const QString name = QStringLiteral("a%1-%2").arg(album).arg(n);
                AudioMetadata m = TestLibrary::metadata(name, name);
                m.album = QStringLiteral("A%1").arg(album);
                m.artist = QStringLiteral("Artist");
                ids[name] = lib.addTrack(m);
            }
            // The date is set by hand because albums added in quick succession could share one. A1
            // gets 1001 and A7 gets 1007, which fixes the order of the newest row.
            ASSERT_TRUE(lib.db().execute("UPDATE albums SET date_added = ? WHERE title = ?",
                                         {1000.0 + album, QStringLiteral("A%1").arg(album)}));
        }
        ids["loose"] = lib.addTrack(TestLibrary::metadata("loose", "loose"));
    }
    // Plays in order, one minute apart, the last one latest.
    void play(const QStringList& names) {
        PlayHistoryDAO history(lib.db());
        for (const QString& name : names) {
            // The assignment moves the clock and passes on the new time, so the first play lies 60
            // seconds after the start. As clock is a member, a second call of play() would go on
            // from there.
            ASSERT_TRUE(history.recordPlayStart(ids.value(name), clock = clock.addSecs(60)))
                << name.toStdString();
        }
    }

    TestLibrary lib;
    QHash<QString, std::int64_t> ids;
    // A fixed start in UTC keeps the play times independent of when and where the test runs.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
};

TEST_F(HomeSectionsTest, WithoutHistoryOnlyTheFiveNewestAlbumsShow) {
    const HomeSections sections = HomeSections::fetch(lib.db());
    // Seven albums exist and the row holds five, so the two oldest, A2 and A1, fall out.
    EXPECT_EQ(titles(sections.recent), QStringList({"A7", "A6", "A5", "A4", "A3"}));
    EXPECT_TRUE(sections.recentlyPlayed.isEmpty());
    EXPECT_TRUE(sections.mostPlayed.isEmpty());
    EXPECT_FALSE(sections.isEmpty());
}

TEST_F(HomeSectionsTest, PlayedRowsListEachAlbumOnceInTheRankOfItsBestTrack) {
    // A1 most often; A7 both among the newest and played; the loose track has no album.
    play({"a1-1", "a1-2", "a1-1", "a1-2", "a2-1", "a7-1", "a7-2", "a1-1", "a3-2", "loose"});
    const HomeSections sections = HomeSections::fetch(lib.db());
    // Read backwards, the plays are loose, a3-2, a1-1, a7-2, a7-1, a2-1 and then only A1 again.
    // The loose track is skipped, and each album keeps the place of its first appearance.
    EXPECT_EQ(titles(sections.recentlyPlayed), QStringList({"A3", "A1", "A7", "A2"}));
    // By plays per track, ties the latest first: a1-1 (3), a1-2 (2), then loose, a3-2, a7-2, a7-1, a2-1.
    EXPECT_EQ(titles(sections.mostPlayed), QStringList({"A1", "A3", "A7", "A2"}));
    EXPECT_TRUE(titles(sections.recent).contains("A7")) << "an album may stand in two rows";
}

TEST_F(HomeSectionsTest, ManyPlaysOfOneAlbumGiveOneTile) {
    QStringList plays;
    // The plays alternate between the two tracks, twenty each, so neither the play count nor the
    // second track may bring in another tile.
    for (int i = 0; i < 40; ++i) {
        plays << (i % 2 ? "a4-1" : "a4-2");
    }
    play(plays);
    const HomeSections sections = HomeSections::fetch(lib.db());
    EXPECT_EQ(titles(sections.recentlyPlayed), QStringList({"A4"}));
    EXPECT_EQ(titles(sections.mostPlayed), QStringList({"A4"}));
}

TEST_F(HomeSectionsTest, UniqueAlbumsStopsAtTheMaximumAndDropsIdsWithoutAnAlbum) {
    QList<Track> ranked;
    for (std::optional<std::int64_t> albumId :
         {std::optional<std::int64_t>(3), std::optional<std::int64_t>(), std::optional<std::int64_t>(3),
          std::optional<std::int64_t>(99), std::optional<std::int64_t>(1), std::optional<std::int64_t>(2)}) {
        Track t;
        t.albumId = albumId;
        ranked << t;
    }
    QList<std::int64_t> asked;
    const auto read = [&](std::int64_t id) -> std::optional<Album> {
        // The id is noted before the check for 99, so requests that find no album are counted as
        // well.
        asked << id;
        if (id == 99) {
            return std::nullopt;
        }
        Album a;
        a.id = id;
        a.title = QString::number(id);
        return a;
    };
    // The ranked ids are 3, none, 3, 99, 1, 2 and the maximum is 3. The first three distinct ids
    // are 3, 99 and 1. As 99 has no album, two titles remain, and 2 is not moved up in its place.
    EXPECT_EQ(titles(HomeSections::uniqueAlbums(ranked, 3, read)), QStringList({"3", "1"}));
    EXPECT_EQ(asked, QList<std::int64_t>({3, 99, 1}))
        << "no replacement for a dropped id, no reads past the maximum";
}

} // namespace
