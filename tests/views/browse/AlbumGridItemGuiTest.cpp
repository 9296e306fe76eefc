// The album tile over a real library, queue and player (offline output), on the offscreen platform.
#include "views/browse/AlbumGridItem.h"

#include "TileTestSupport.h"
#include "database/AlbumDAO.h"
#include "support/Polling.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AlbumGridItemTextTest, InfoLineAndAccessibleLabel) {
    struct Case {
        std::optional<std::int64_t> year;
        std::int64_t tracks;
        const char* info; // UTF-8
    };
    for (const Case& c :
         {Case{1999, 1, "1999 \xe2\x80\xa2 1 tracks"}, Case{1999, 12, "1999 \xe2\x80\xa2 12 tracks"},
          Case{std::nullopt, 0, ""}, Case{2004, 0, "2004"}, Case{std::nullopt, 3, "3 tracks"},
          Case{12345, 0, "12345"}}) {
        Album album;
        album.year = c.year;
        album.trackCount = c.tracks;
        EXPECT_EQ(AlbumGridItem::infoLine(album).toStdString(), c.info);
    }
    Album album;
    album.title = "<b>X</b> & Y";
    EXPECT_EQ(AlbumGridItem::accessibleLabel(album), "<b>X</b> & Y by Unknown Artist");
    album.artistName = "A";
    EXPECT_EQ(AlbumGridItem::accessibleLabel(album), "<b>X</b> & Y by A");
}

class AlbumGridItemGuiTest : public TileFixture {
protected:
    std::unique_ptr<TileGridView> grid;
    AlbumGridItem* tiles = nullptr;

    void SetUp() override {
        TileFixture::SetUp();
        grid = std::make_unique<TileGridView>();
        tiles = new AlbumGridItem(services(), grid.get());
        grid->resize(900, 700);
    }
    void TearDown() override {
        grid.reset();
        TileFixture::TearDown();
    }
    void show(const QList<Album>& albums) {
        tiles->setAlbums(albums);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    QList<Album> albums() { return AlbumDAO(library.db()).getAllAlbums(); }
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

TEST_F(AlbumGridItemGuiTest, PlayNowQueuesTheAlbumInDiscAndTrackOrderAndPlaysTheFirst) {
    addAlbumTrack("Second Disc", "Double", "Band", 2, 1);
    addAlbumTrack("Two", "Double", "Band", 1, 2);
    addAlbumTrack("One", "Double", "Band", 1, 1);
    addAlbumTrack("Other", "Single", "Band", 1, 1);
    show(albums());
    ASSERT_EQ(tiles->albums().first().title, "Double");

    const std::unique_ptr<QMenu> menu = grid->makeContextMenu(0);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << action->text();
    }
    EXPECT_EQ(items, (QStringList{"Play Now", "Add to Queue", "Play Next"}));

    trigger(0, "Play Now");
    settle();
    EXPECT_EQ(titles(queue.queue()), (QStringList{"One", "Two", "Second Disc"}));
    EXPECT_EQ(queue.currentIndex(), 0);
    EXPECT_EQ(player().currentTrack()->title, "One");
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);

    trigger(1, "Add to Queue");
    EXPECT_EQ(titles(queue.queue()), (QStringList{"One", "Two", "Second Disc", "Other"}));
    trigger(0, "Play Next");
    EXPECT_EQ(titles(queue.queue()),
              (QStringList{"One", "One", "Two", "Second Disc", "Two", "Second Disc", "Other"}));
}

TEST_F(AlbumGridItemGuiTest, TheHoverButtonPlaysAndAnAlbumWithoutTracksChangesNothing) {
    addAlbumTrack("Only", "Solo", "Band", 1, 1);
    QList<Album> shown = albums();
    Album empty = shown.first();
    empty.id = 999; // no tracks read for it
    empty.title = "Gone";
    shown.prepend(empty);
    show(shown);

    const QRect picture = tiles->pictureRect(grid->tileRect(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, picture.bottomRight() - QPoint(20, 20));
    settle();
    EXPECT_TRUE(queue.queue().isEmpty());
    EXPECT_FALSE(player().currentTrack().has_value());

    const QRect second = tiles->pictureRect(grid->tileRect(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.bottomRight() - QPoint(20, 20));
    settle();
    EXPECT_EQ(titles(queue.queue()), QStringList{"Only"});
    EXPECT_EQ(player().currentTrack()->title, "Only");
}

TEST_F(AlbumGridItemGuiTest, ActivationOpensTheAlbumAndArtworkChangesAskAgain) {
    addAlbumTrack("A1", "Found", "Band", 1, 1);
    addAlbumTrack("B1", "Missing", "Band", 1, 1);
    artwork.found = {"Found"};
    show(albums());
    QList<QString> opened;
    tiles->setOnOpen([&](const Album& album) { opened << album.title; });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(1).bottomLeft() + QPoint(5, -5));
    EXPECT_EQ(opened, QList<QString>{"Missing"});

    ASSERT_TRUE(Polling::until([&] { return grid->hasArtwork(tiles->albums().at(0).id); }, 2000));
    ASSERT_TRUE(Polling::until([&] { return grid->isArtworkMissing(tiles->albums().at(1).id); }, 2000));
    EXPECT_EQ(artwork.asked, (QStringList{"Found", "Missing"}));

    const auto post = [](const QVariant& id) {
        NotificationCenter::defaultCenter().post(Notifications::artworkDidChange, {}, {{"albumId", id}});
    };
    post(QVariant::fromValue(qint64(tiles->albums().at(1).id)));
    post(QVariant(QString::number(tiles->albums().at(0).id))); // not a number: ignored
    post(QVariant());
    Polling::runFor(60);
    EXPECT_EQ(artwork.asked, (QStringList{"Found", "Missing", "Missing"}));
    EXPECT_TRUE(grid->hasArtwork(tiles->albums().at(0).id));
}

} // namespace
