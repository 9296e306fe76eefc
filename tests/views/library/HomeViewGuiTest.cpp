/*
 * Checks the home page as shown: its rows follow the library and the play history, and its shuffle
 * button for favourites fills the queue and starts the player. addToAlbum() stores tracks that
 * have a real audio file, and showPage() builds the page and waits until its load is over. Plays
 * recorded after that appear once the page has been hidden and shown again.
 */
#include "views/library/HomeView.h"

#include "database/PlayHistoryDAO.h"
#include "support/QtPrinters.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/library/LibraryPageFixture.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<Album>& albums) {
    QStringList result;
    for (const Album& a : albums) {
        result << a.title;
    }
    return result;
}

class HomeViewGuiTest : public LibraryPageFixture {
protected:
    Track addToAlbum(const QString& name, const QString& album) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.filePath = dir.filePath(name + ".flac");
        // The row points at a real copy of the fixture's audio file, because the shuffle test
        // really plays its tracks. The duration set below belongs to that same file.
        QFile::copy(sourceFile, m.filePath);
        m.album = album;
        m.artist = QStringLiteral("Band");
        m.duration = player_fixture::kFileSeconds;
        // The track is read back from the database, so the caller gets it with the id that later
        // calls need.
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }
    std::unique_ptr<HomeView> showPage() {
        auto page = std::make_unique<HomeView>(services());
        page->resize(1000, 800);
        page->show();
        // This has to be EXPECT: the fatal ASSERT macros of GoogleTest work only in functions that
        // return void. After a timeout the page is still returned and the test goes on.
        EXPECT_TRUE(Polling::until([&] { return !page->isLoading(); }));
        Polling::runFor(20);
        return page;
    }
};

TEST_F(HomeViewGuiTest, AnEmptyLibraryInvitesAndItsButtonsDoNothing) {
    auto page = showPage();
    EXPECT_TRUE(page->invitation()->isVisible());
    EXPECT_FALSE(page->recentlyPlayedSection()->isVisible());
    EXPECT_FALSE(page->newAlbumsSection()->isVisible());
    EXPECT_FALSE(page->mostPlayedSection()->isVisible());
    // With nothing to play, the clicks must leave the queue empty and must not switch shuffle on
    // either.
    page->shuffleAllButton()->click();
    page->shuffleFavoritesButton()->click();
    EXPECT_TRUE(queue.queue().isEmpty());
    EXPECT_FALSE(queue.isShuffleEnabled());
}

TEST_F(HomeViewGuiTest, TheRowsFollowThePlayHistoryWhenThePageIsShownAgain) {
    QList<Track> tracks;
    // Two tracks per album give the indexes used below: North has 0 and 1, South 2 and 3, East 4
    // and 5.
    for (const char* album : {"North", "South", "East"}) {
        tracks << addToAlbum(QString(album) + "-1", album) << addToAlbum(QString(album) + "-2", album);
    }
    PlayHistoryDAO history(library.db());
    QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i : {0, 1, 0, 2, 3, 0}) { // North-1 three times, each other North and South track once
        ASSERT_TRUE(history.recordPlayStart(tracks.at(i).id, at = at.addSecs(60)));
    }
    auto page = showPage();
    EXPECT_FALSE(page->invitation()->isVisible());
    EXPECT_TRUE(page->recentlyPlayedSection()->isVisible());
    // The last play is North-1, so North leads this row. It also leads the most played row, as
    // North-1 has three plays and no other track has more than one.
    EXPECT_EQ(titles(page->recentlyPlayedRow()->albums()), QStringList({"North", "South"}));
    EXPECT_EQ(titles(page->mostPlayedRow()->albums()), QStringList({"North", "South"}));
    // East has no plays yet, so it is missing from the two rows above but counts as a new album.
    EXPECT_EQ(page->newAlbumsRow()->albums().size(), 3);
    EXPECT_EQ(page->recentlyPlayedRow()->grid()->mode(), TileGridView::Mode::row);

    // Plays while the page is hidden show when it comes back.
    ASSERT_TRUE(history.recordPlayStart(tracks.at(5).id, at.addSecs(60)));
    // No notification is posted here, so being shown again is what makes the page read the history
    // once more. East then leads, because its play is one minute later than the last one of North.
    page->hide();
    page->show();
    ASSERT_TRUE(Polling::until([&] { return !page->isLoading(); }));
    EXPECT_EQ(titles(page->recentlyPlayedRow()->albums()), QStringList({"East", "North", "South"}));
}

TEST_F(HomeViewGuiTest, ShuffleFavoritesQueuesTheFavouritesShuffled) {
    QList<Track> tracks;
    for (int i = 0; i < 5; ++i) {
        tracks << addToAlbum(QString("t%1").arg(i), "Only");
    }
    auto page = showPage();
    page->shuffleFavoritesButton()->click();
    settle();
    EXPECT_TRUE(queue.queue().isEmpty()) << "no favourites, nothing happens";
    for (int i : {1, 3, 4}) {
        // The favourites are marked directly in the database while the page is open. The next
        // click has to find them without the page being shown again.
        ASSERT_TRUE(TrackDAO(library.db()).setFavorite(tracks.at(i).id, true));
    }
    page->shuffleFavoritesButton()->click();
    settle();
    QSet<std::int64_t> queued;
    for (const Track& t : queue.queue()) {
        queued.insert(t.id);
    }
    // The ids are compared as a set, because the shuffled order is not fixed.
    EXPECT_EQ(queued, QSet<std::int64_t>({tracks.at(1).id, tracks.at(3).id, tracks.at(4).id}));
    EXPECT_TRUE(queue.isShuffleEnabled());
    // Whichever favourite came first in the shuffle, the player and the queue's current index must
    // agree on it.
    EXPECT_EQ(player().currentTrack()->id, queue.queue().at(queue.currentIndex()).id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
}

} // namespace
