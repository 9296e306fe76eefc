// The artist tile and its shared background track reads, over a real library, queue and player.
#include "views/browse/ArtistGridItem.h"

#include "TileTestSupport.h"
#include "database/ArtistDAO.h"
#include "support/Polling.h"
#include "views/browse/ArtistTracksLoader.h"

#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ArtistGridItemGuiTest : public TileFixture {
protected:
    std::unique_ptr<TileGridView> grid;
    ArtistGridItem* tiles = nullptr;

    void SetUp() override {
        TileFixture::SetUp();
        grid = std::make_unique<TileGridView>();
        tiles = new ArtistGridItem(services(), grid.get());
        grid->resize(900, 700);
    }
    void TearDown() override {
        // Reads still on the global queue finish before the library goes.
        Polling::until([&] { return tiles->tracksLoader().runningCount() == 0; }, 5000);
        grid.reset();
        TileFixture::TearDown();
    }
    void show() {
        tiles->setArtists(ArtistDAO(library.db()).getAllArtists());
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    void trigger(int index, const QString& item) {
        const std::unique_ptr<QMenu> menu = grid->makeContextMenu(index);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no menu item " << item.toStdString();
    }
};

TEST_F(ArtistGridItemGuiTest, PlayNowWaitsForTheBackgroundTracksWhileTheQueueItemsReadAfresh) {
    addAlbumTrack("Old", "First", "Band", 1, 1, 1990);
    addAlbumTrack("New", "Later", "Band", 1, 1, 2005);
    // Not shown yet: the tile has not settled in view, so nothing is loaded.
    tiles->setArtists(ArtistDAO(library.db()).getAllArtists());
    ASSERT_EQ(tiles->artists().size(), 1);
    const std::unique_ptr<QMenu> menu = grid->makeContextMenu(0);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << action->text();
    }
    EXPECT_EQ(items, (QStringList{"Play Now", "Add to Queue", "Play Next"}));

    // Before the load Play Now does nothing; the other two read for themselves.
    trigger(0, "Play Now");
    EXPECT_TRUE(queue.queue().isEmpty());
    trigger(0, "Add to Queue");
    EXPECT_EQ(titles(queue.queue()), (QStringList{"New", "Old"}));
    trigger(0, "Play Next");
    EXPECT_EQ(titles(queue.queue()), (QStringList{"New", "New", "Old", "Old"}));
    EXPECT_EQ(tiles->tracksLoader().startedCount(), 0);
    show();

    const std::int64_t id = tiles->artists().first().id;
    ASSERT_TRUE(Polling::until([&] { return tiles->tracksLoader().tracksInfo(id) != nullptr; }, 3000));
    EXPECT_EQ(tiles->tracksLoader().tracksInfo(id)->trackCount, 2);
    EXPECT_EQ(tiles->tracksLoader().tracksInfo(id)->formattedDuration, "0:20");
    trigger(0, "Play Now");
    settle();
    EXPECT_EQ(titles(queue.queue()), (QStringList{"New", "Old"})); // year descending
    EXPECT_EQ(player().currentTrack()->title, "New");
}

TEST_F(ArtistGridItemGuiTest, EachArtistIsReadOnceForThePageUntilTheLibraryChanges) {
    for (int i = 0; i < 60; ++i) {
        addAlbumTrack(QStringLiteral("t%1").arg(i), "Album",
                      QStringLiteral("Artist %1").arg(i, 2, 10, QChar('0')), 1, 1);
    }
    show();
    ASSERT_TRUE(Polling::until([&] { return tiles->tracksLoader().startedCount() > 0; }, 2000));
    EXPECT_LE(tiles->tracksLoader().runningCount(), ArtistTracksLoader::maxRunning);
    ASSERT_TRUE(Polling::until(
        [&] { return tiles->tracksLoader().runningCount() == 0 && tiles->tracksLoader().queuedCount() == 0; },
        5000));
    const std::int64_t firstScreen = tiles->tracksLoader().startedCount();
    EXPECT_EQ(firstScreen, grid->visibleIndices().size());

    // Away and back: the tiles seen before are not read again.
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    bar->setValue(0);
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    ASSERT_TRUE(Polling::until([&] { return tiles->tracksLoader().runningCount() == 0; }, 5000));
    const std::int64_t afterScrolling = tiles->tracksLoader().startedCount();
    EXPECT_GT(afterScrolling, firstScreen);
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    EXPECT_EQ(tiles->tracksLoader().startedCount(), afterScrolling);

    // A library update forgets them; tiles read again as they settle.
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    EXPECT_EQ(tiles->tracksLoader().tracksInfo(tiles->artists().first().id), nullptr);
    bar->setValue(bar->maximum());
    Polling::runFor(TileGridView::artworkSettleMs + 60);
    bar->setValue(0);
    ASSERT_TRUE(
        Polling::until([&] { return tiles->tracksLoader().tracksInfo(tiles->artists().first().id); }, 3000));
}

TEST(ArtistTracksLoaderTest, AnswersAfterRenewOrForAGoneLoaderAreDropped) {
    TestLibrary library;
    AudioMetadata m = TestLibrary::metadata("one", "One");
    m.artist = "Solo";
    library.addTrack(m);
    const std::int64_t id = ArtistDAO(library.db()).getAllArtists().first().id;

    ArtistTracksLoader loader(&library.db());
    for (std::int64_t other = 100; other < 110; ++other) {
        loader.request(other);
    }
    EXPECT_EQ(loader.runningCount(), ArtistTracksLoader::maxRunning);
    EXPECT_EQ(loader.queuedCount(), 8);
    loader.request(100); // already asked: not again
    EXPECT_EQ(loader.queuedCount(), 8);
    loader.renew();
    loader.request(id);
    ASSERT_TRUE(Polling::until([&] { return loader.tracksInfo(id) != nullptr; }, 3000));
    Polling::runFor(100); // the reads from before the renewal come back and are dropped
    EXPECT_EQ(loader.tracksInfo(100), nullptr);
    EXPECT_EQ(loader.tracksInfo(id)->trackCount, 1);

    {
        ArtistTracksLoader gone(&library.db());
        gone.request(id);
    }
    Polling::runFor(100); // its answer finds no loader, and nothing breaks
}

} // namespace
