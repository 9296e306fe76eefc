// The album tile over a real library, queue and player (offline output), on the offscreen platform.
#include "views/browse/AlbumGridItem.h"

#include "TileTestSupport.h"
#include "database/AlbumDAO.h"
#include "support/Polling.h"
#include "ui/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Either part is left out when it is missing, and the bullet goes with it: no year and 3 tracks
// gives "3 tracks", 2004 and 0 tracks gives "2004". The tile writes "1 tracks", whereas the album
// page writes "1 track". A year such as 12345 gets no thousands separator.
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
    // The label is plain text, so tags and the ampersand pass through unescaped. Without an artist
    // name a fixed text stands in.
    Album album;
    album.title = "<b>X</b> & Y";
    EXPECT_EQ(AlbumGridItem::accessibleLabel(album), "<b>X</b> & Y by Unknown Artist");
    album.artistName = "A";
    EXPECT_EQ(AlbumGridItem::accessibleLabel(album), "<b>X</b> & Y by A");
}

// The horizontal extent of the dark pixels in a band of an image (the text drawn there).
std::pair<int, int> inkSpan(const QImage& image, int top, int bottom) {
    // The start values mark an empty band: with no dark pixel the result is {width, -1}, whose
    // span of right - left + 1 is negative and can't match a text width. The bottom row isn't
    // included.
    int left = image.width();
    int right = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pale pixels at the smoothed edges of letters fall above the limit and don't count,
            // which can make the span slightly narrower than the text.
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST(AlbumGridItemPaintGuiTest, TitlesAndArtistsAreDrawnAsPlainText) {
    TileGridView grid;
    AppServices none;
    auto* tiles = new AlbumGridItem(none, &grid);
    Album album;
    album.id = 1;
    album.title = "<b>A</b>&amp;";
    album.artistName = "<i>x</i>";
    tiles->setAlbums({album});

    // Black text on white gives inkSpan() the contrast it needs.
    QImage image(220, tiles->tileHeight(200), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::black);
    {
        // The painter ends with this block, so drawing is finished before the pixels are read.
        QPainter painter(&image);
        TileGridDelegate::TileState state;
        state.rect = QRect(0, 0, 200, tiles->tileHeight(200));
        tiles->paintTile(painter, 0, state, palette);
    }
    // The title line is as wide as its literal text, tags and entity included.
    const int titleTop = 200 + 8;
    // The band starts at 208, below a picture as high as the 200-pixel tile is wide and a gap of
    // 8. It is one line of the title's font high, which keeps the artist line out of the
    // measurement.
    const int titleHeight = QFontMetrics(Theme::font(Theme::TextStyle::subheadline, QFont::Medium)).height();
    const auto [left, right] = inkSpan(image, titleTop, titleTop + titleHeight);
    const int literal = QFontMetrics(Theme::font(Theme::TextStyle::subheadline, QFont::Medium))
                            .horizontalAdvance(album.title);
    // Read as rich text, the title would shrink to "A&" and be far narrower than its 13
    // characters. The 3 pixels allow for letter spacing at the ends and smoothed edges.
    EXPECT_NEAR(right - left + 1, literal, 3);
}

class AlbumGridItemGuiTest : public TileFixture {
protected:
    std::unique_ptr<TileGridView> grid;
    // Made for the current grid, so whoever replaces the grid must replace this as well.
    AlbumGridItem* tiles = nullptr;

    // The base class goes first because services() is needed to make the tiles.
    void SetUp() override {
        TileFixture::SetUp();
        grid = std::make_unique<TileGridView>();
        tiles = new AlbumGridItem(services(), grid.get());
        grid->resize(900, 700);
    }
    void TearDown() override {
        // The grid goes before the base class takes down what the tiles use.
        grid.reset();
        TileFixture::TearDown();
    }
    void show(const QList<Album>& albums) {
        tiles->setAlbums(albums);
        grid->show();
        // A failed ASSERT leaves this helper but not the test that called it. Waiting for the
        // window means that clicks reach a grid already on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    QList<Album> albums() { return AlbumDAO(library.db()).getAllAlbums(); }
    // Finds the entry by its text, so a changed order of the menu doesn't matter but changed
    // wording does. The menu is built afresh for the call, and a missing entry fails the test
    // instead of passing unnoticed.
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
    // Added out of order, so that the queue can match only by sorting on disc and then track
    // number.
    addAlbumTrack("Second Disc", "Double", "Band", 2, 1);
    addAlbumTrack("Two", "Double", "Band", 1, 2);
    addAlbumTrack("One", "Double", "Band", 1, 1);
    addAlbumTrack("Other", "Single", "Band", 1, 1);
    show(albums());
    // The calls below use tile indexes, so this first makes sure that index 0 is "Double".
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
    // "One" is still current at index 0, so the whole album goes in at index 1 in its own order.
    // Tracks already queued aren't removed or merged: 4 entries become 7.
    trigger(0, "Play Next");
    EXPECT_EQ(titles(queue.queue()),
              (QStringList{"One", "One", "Two", "Second Disc", "Two", "Second Disc", "Other"}));
}

TEST_F(AlbumGridItemGuiTest, ChooseArtworkFollowsADividerAndOpensThePickerForThatAlbum) {
    addAlbumTrack("One", "Double", "Band", 1, 1);
    addAlbumTrack("Other", "Single", "Band", 1, 1);
    QStringList chosen;
    AppServices withPicker = services();
    withPicker.chooseArtwork = [&](const Album& a) { chosen << a.title; };
    // The tiles got their services when they were made, so the grid from SetUp() knows no picker.
    // Both objects are replaced, the grid first.
    grid = std::make_unique<TileGridView>();
    tiles = new AlbumGridItem(withPicker, grid.get());
    grid->resize(900, 700);
    show(albums());
    // The second tile is used so that a picker always opened for the first album would fail.
    const std::unique_ptr<QMenu> menu = grid->makeContextMenu(1);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << (action->isSeparator() ? QString("-") : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Play Now", "Add to Queue", "Play Next", "-", "Choose Artwork..."}));
    trigger(1, "Choose Artwork...");
    EXPECT_EQ(chosen, QStringList{tiles->albums().at(1).title});
}

TEST_F(AlbumGridItemGuiTest, TheHoverButtonPlaysAndAnAlbumWithoutTracksChangesNothing) {
    addAlbumTrack("Only", "Solo", "Band", 1, 1);
    QList<Album> shown = albums();
    // A copy with an unused id stands for an album whose tracks can't be found. Put in front, it
    // takes index 0 and moves "Solo" to index 1.
    Album empty = shown.first();
    empty.id = 999; // no tracks read for it
    empty.title = "Gone";
    shown.prepend(empty);
    show(shown);

    const QRect picture = tiles->pictureRect(grid->tileRect(0));
    // The point 20 pixels in from the picture's bottom right corner lies on the play button.
    // Clicking the text below would open the album instead.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, picture.bottomRight() - QPoint(20, 20));
    settle();
    EXPECT_TRUE(queue.queue().isEmpty());
    EXPECT_FALSE(player().currentTrack().has_value());

    const QRect second = tiles->pictureRect(grid->tileRect(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.bottomRight() - QPoint(20, 20));
    settle();
    // The same click on a tile with a track does play, which shows that the first click hit the
    // button too.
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
    // Just inside the bottom left corner is the text area, where a click opens the album.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(1).bottomLeft() + QPoint(5, -5));
    EXPECT_EQ(opened, QList<QString>{"Missing"});

    // Both answers must be in before the posts below, or a late first request could be taken for a
    // repeated one.
    ASSERT_TRUE(Polling::until([&] { return grid->hasArtwork(tiles->albums().at(0).id); }, 2000));
    ASSERT_TRUE(Polling::until([&] { return grid->isArtworkMissing(tiles->albums().at(1).id); }, 2000));
    EXPECT_EQ(artwork.asked, (QStringList{"Found", "Missing"}));

    const auto post = [](const QVariant& id) {
        NotificationCenter::defaultCenter().post(Notifications::artworkDidChange, {}, {{"albumId", id}});
    };
    // The id matches the album without a cover, so it must be asked for once more; this is the
    // third entry expected in asked.
    post(QVariant::fromValue(qint64(tiles->albums().at(1).id)));
    post(QVariant(QString::number(tiles->albums().at(0).id))); // not a number: ignored
    post(QVariant());
    // Gives a request wrongly caused by the other two posts time to be recorded.
    Polling::runFor(60);
    EXPECT_EQ(artwork.asked, (QStringList{"Found", "Missing", "Missing"}));
    EXPECT_TRUE(grid->hasArtwork(tiles->albums().at(0).id));
}

} // namespace
