/*
 * Drives a real album page through its header buttons, artist link, cover menu and posted
 * notifications, then checks the queue, the player, the toast and the header. Tests add tracks to
 * the fixture's library first and read the album back, because a page is built from an Album
 * value. show() returns a visible page, press() clicks a header button, and settle() or Polling
 * runs the event loop where a result arrives late. Checks placed directly after a click or a post
 * rely on that work being done within the call. One test uses a whole main window instead, to
 * follow the links from page to page.
 */
#include "views/browse/AlbumDetailView.h"

#include "BrowsePageFixture.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/WindowFixture.h"
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/TileGridView.h"
#include "ui/Toast.h"
#include "views/browse/AlbumSongsView.h"
#include "views/browse/ArtistAlbumsSection.h"
#include "views/browse/ArtistDetailView.h"
#include "views/browse/DetailHeader.h"
#include "views/browse/HeaderPicture.h"

#include <QMenu>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AlbumDetailViewGuiTest : public BrowsePageFixture {
protected:
    // The page has to be on screen because isVisible() is false for a child of a hidden window,
    // and several tests check labels, links and the toast that way. One round of events handles
    // what showing has queued. The page has no parent, so the returned pointer owns it.
    std::unique_ptr<AlbumDetailView> show(const Album& album, AppServices s) {
        auto page = std::make_unique<AlbumDetailView>(s, album);
        page->resize(900, 700);
        page->show();
        QApplication::processEvents();
        return page;
    }
    // Takes the fixture's own services. A test that needs artwork or a picker changes a copy and
    // calls the other overload.
    std::unique_ptr<AlbumDetailView> show(const Album& album) { return show(album, services()); }

    // click() runs the connected slots before it returns, so a test may check the queue and toast
    // at once. A disabled button would ignore the click.
    static void press(AlbumDetailView& page, DetailHeader::Action action) {
        page.header()->button(action)->click();
    }
};

// Nothing in the database stands behind this album; it suits the static infoTexts(), which needs
// no page.
Album albumValue(std::optional<std::int64_t> year, std::int64_t tracks, double seconds) {
    Album album;
    album.id = 1;
    album.title = "Blue";
    album.year = year;
    album.trackCount = tracks;
    album.totalDuration = seconds;
    return album;
}

} // namespace

TEST_F(AlbumDetailViewGuiTest, TheInfoLineShowsTheYearOnlyFromOneOn) {
    // A missing year, 0 and -5 are left out while 1 is kept, which pins the limit. Durations are
    // cut to whole seconds, so 59.9 gives 0:59. Hours appear when needed: 3930 s is 3600 + 5 * 60
    // + 30, hence 1:05:30, while 2527 s is 42 * 60 + 7, hence 42:07.
    struct Case {
        std::optional<std::int64_t> year;
        std::int64_t tracks;
        double seconds;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, 1, 187, "1 track • 3:07"}, {0, 0, 0, "0 tracks • 0:00"},
        {-5, 2, 3930, "2 tracks • 1:05:30"},      {1999, 12, 2527, "1999 • 12 tracks • 42:07"},
        {1, 3, 59.9, "1 • 3 tracks • 0:59"},
    };
    for (const Case& c : cases) {
        // Joining with a plain space must give the finished line, so the bullets have to come from
        // infoTexts() itself.
        EXPECT_EQ(AlbumDetailView::infoTexts(albumValue(c.year, c.tracks, c.seconds)).join(' '), c.line);
    }
    // The header shows the album row's numbers, not those of its listed tracks.
    add({.title = "One", .album = "Blue"});
    Album blue = album("Blue");
    // These changes stay in memory. The library still lists a single track, so a header that
    // counted the list would show 1 instead of 7.
    blue.trackCount = 7;
    blue.totalDuration = 3930;
    blue.year = 1971;
    auto page = show(blue);
    EXPECT_EQ(page->header()->infoTexts().join(' '), "1971 • 7 tracks • 1:05:30");
    EXPECT_EQ(page->header()->title(), "Blue");
}

TEST_F(AlbumDetailViewGuiTest, PlayQueuesTheAlbumInDiscAndTrackOrderFromTheFirst) {
    // The tracks are added in the reverse of the expected order, so a queue in insertion order
    // would fail.
    const Track d2t1 = add({.title = "C", .album = "Blue", .disc = 2, .number = 1, .playable = true});
    const Track d1t2 = add({.title = "B", .album = "Blue", .disc = 1, .number = 2, .playable = true});
    const Track d1t1 = add({.title = "A", .album = "Blue", .disc = 1, .number = 1, .playable = true});
    auto page = show(album("Blue"));
    press(*page, DetailHeader::Action::play);
    settle();
    EXPECT_EQ(idsOf(queue.queue()), (QList<std::int64_t>{d1t1.id, d1t2.id, d2t1.id}));
    EXPECT_EQ(queue.currentIndex(), 0);
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, d1t1.id);
    EXPECT_FALSE(page->toast()->isVisible()); // playing confirms nothing

    // The same page is pressed again with the album already queued: shuffling must leave three
    // tracks, not six.
    press(*page, DetailHeader::Action::shuffle);
    settle();
    EXPECT_TRUE(queue.isShuffleEnabled());
    const QList<Track> shuffled = queue.queue();
    ASSERT_EQ(shuffled.size(), 3);
    // The shuffled order can't be predicted, so the playing track is compared with whatever the
    // queue holds at its current index.
    EXPECT_EQ(player().currentTrack()->id, shuffled.at(queue.currentIndex()).id);
    // Sorting both lists leaves the order out of the comparison and shows that no track was lost
    // or doubled.
    QList<std::int64_t> sorted = idsOf(shuffled);
    std::sort(sorted.begin(), sorted.end());
    QList<std::int64_t> expected{d1t1.id, d1t2.id, d2t1.id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(AlbumDetailViewGuiTest, QueueActionsConfirmWithTheCountForTwoSeconds) {
    for (int i = 1; i <= 5; ++i) {
        add({.title = QString("T%1").arg(i), .album = "Five", .number = i});
    }
    const Track single = add({.title = "Only", .album = "Single"});
    const Track current = add({.title = "Now", .album = "Other"});
    // queued counts the track already playing as well: 1 + 5 gives 6 for "Five" and 1 + 1 gives 2
    // for "Single". The one-track album also checks the singular wording.
    struct Case {
        const char* album;
        DetailHeader::Action action;
        const char* message;
        int queued;
    };
    const Case cases[] = {
        {"Five", DetailHeader::Action::addToQueue, "5 tracks added to queue", 6},
        {"Single", DetailHeader::Action::addToQueue, "1 track added to queue", 2},
        {"Five", DetailHeader::Action::playNext, "5 tracks will play next", 6},
        {"Single", DetailHeader::Action::playNext, "1 track will play next", 2},
    };
    for (const Case& c : cases) {
        // Starting again from one current track keeps the cases independent. The page is new too,
        // so a toast left by the case before can't satisfy the checks.
        queue.setQueue({current}, 0);
        auto page = show(album(c.album));
        press(*page, c.action);
        EXPECT_EQ(queue.queue().size(), c.queued) << c.message;
        EXPECT_TRUE(page->toast()->isVisible()) << c.message;
        EXPECT_EQ(page->toast()->text(), c.message);
        // Plain text keeps a message from being read as markup.
        EXPECT_EQ(page->toast()->textFormat(), Qt::PlainText);
        // The current track sits at index 0, so the album's first track must land at index 1,
        // ahead of anything queued later.
        if (c.action == DetailHeader::Action::playNext) {
            EXPECT_EQ(queue.queue().at(1).title, c.queued == 2 ? "Only" : "T1") << c.message;
        }
    }
    queue.setQueue({current}, 0);
    auto page = show(album("Single"));
    press(*page, DetailHeader::Action::addToQueue);
    // The two waits stand on either side of the two-second limit: at 1.5 s the toast is still up,
    // at 2.3 s it is gone. Shorter margins would make the test depend on the speed of the machine.
    Polling::runFor(1500);
    EXPECT_TRUE(page->toast()->isVisible());
    Polling::runFor(800);
    EXPECT_FALSE(page->toast()->isVisible());
    (void)single;
}

TEST_F(AlbumDetailViewGuiTest, AnEmptyAlbumQueuesNothingAndSaysNothing) {
    const Track current = add({.title = "Now", .album = "Other"});
    add({.title = "Gone", .album = "Empty"});
    const Album empty = album("Empty");
    // The Album value was read while its track still existed, so the page opens for an album whose
    // track list is empty.
    library.db().execute("DELETE FROM tracks WHERE album_id = ?", {empty.id});
    queue.setQueue({current}, 0);
    auto page = show(empty);
    // Play and shuffle are included because they normally replace the queue. With no tracks they
    // must leave the current one in place and shuffle off.
    for (DetailHeader::Action action : {DetailHeader::Action::play, DetailHeader::Action::shuffle,
                                        DetailHeader::Action::addToQueue, DetailHeader::Action::playNext}) {
        press(*page, action);
    }
    settle();
    EXPECT_EQ(idsOf(queue.queue()), QList<std::int64_t>{current.id});
    EXPECT_FALSE(queue.isShuffleEnabled());
    EXPECT_FALSE(page->toast()->isVisible());
}

TEST_F(AlbumDetailViewGuiTest, AnEarlierPressClearsALaterMessage) {
    add({.title = "A", .album = "Blue"});
    add({.title = "B", .album = "Blue"});
    auto page = show(album("Blue"));
    press(*page, DetailHeader::Action::addToQueue);
    Polling::runFor(1000);
    // The second press changes the text but doesn't put off the hide that the first press set for
    // 2 s. The later message is therefore gone after about one second instead of two.
    press(*page, DetailHeader::Action::playNext);
    EXPECT_EQ(page->toast()->text(), "2 tracks will play next");
    Polling::runFor(1150); // 2.15 s after the first press, 1.15 s after the second
    EXPECT_FALSE(page->toast()->isVisible());
}

TEST_F(AlbumDetailViewGuiTest, TheArtistNameBecomesALinkOnceItsRowIsRead) {
    // The markup in the title and the ampersand in the artist's name would both look different if
    // a label took them as rich text or a button took them as a shortcut.
    add({.title = "A", .album = "<i>Blue</i>", .artist = "Joni & Friends"});
    add({.title = "B", .album = "Orphan", .artist = "Nobody"});
    const Album blue = album("<i>Blue</i>");
    Album orphan = album("Orphan");
    orphan.artistId = 9999; // points at no artist row
    // With neither a name nor an id there is nothing to show and nothing to link to, so both the
    // label and the link must stay hidden.
    Album unnamed = blue;
    unnamed.artistName.reset();
    unnamed.artistId.reset();

    auto page = show(blue);
    // The label is found by its object name, so the header has to keep calling it "title".
    auto* title = page->header()->findChild<QLabel*>("title");
    EXPECT_EQ(title->text(), "<i>Blue</i>");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->artistLabel()->textFormat(), Qt::PlainText);
    if (!page->artist()) { // the row's read may already be in: then there is no "before" to see
        EXPECT_TRUE(page->artistLabel()->isVisible()); // plain secondary text until the row is there
        EXPECT_FALSE(page->artistLink()->isVisible());
    }
    // The artist row is read in the background. Once it is in, the link takes the label's place,
    // and the two are never expected together.
    ASSERT_TRUE(Polling::until([&] { return page->artist().has_value(); }));
    EXPECT_TRUE(page->artistLink()->isVisible());
    EXPECT_FALSE(page->artistLabel()->isVisible());
    EXPECT_EQ(page->artistLink()->text(), "Joni && Friends"); // shown as written, not as a mnemonic
    EXPECT_EQ(page->artist()->name, "Joni & Friends");

    // Built by hand because show() processes events before it returns, and artistApplied could
    // then be sent before the test has connected to it. The assignment also destroys the previous
    // page.
    page = std::make_unique<AlbumDetailView>(services(), orphan);
    bool applied = false;
    QObject::connect(page.get(), &AlbumDetailView::artistApplied, [&] { applied = true; });
    page->show();
    // The signal comes even when no row was found, which lets the test tell "read and missing"
    // from "not read yet". The artist then stays empty and the name remains plain text.
    ASSERT_TRUE(Polling::until([&] { return applied; }));
    EXPECT_FALSE(page->artist().has_value());
    EXPECT_TRUE(page->artistLabel()->isVisible());
    EXPECT_EQ(page->artistLabel()->text(), "Nobody");

    page = show(unnamed);
    // No event marks that nothing happened, so a fixed wait gives a stray answer time to show up.
    Polling::runFor(100);
    EXPECT_FALSE(page->artistLabel()->isVisible());
    EXPECT_FALSE(page->artistLink()->isVisible());
}

TEST_F(AlbumDetailViewGuiTest, SavedTagEditsReReadTheAlbumRowAndAGoneRowKeepsTheHeader) {
    add({.title = "A", .album = "Blue", .year = 1971});
    const Album blue = album("Blue");
    auto page = show(blue);
    // Written straight to the database, so the page learns of it through the notification posted
    // next.
    library.db().execute(
        "UPDATE albums SET title = 'Blue (Remastered)', year = 2021, track_count = 4 WHERE id = ?",
        {blue.id});
    // The list of track ids is empty, yet the page must read its album row again. The checks
    // follow with no wait, so the reading has to finish inside post().
    NotificationCenter::defaultCenter().post(Notifications::trackMetadataChanged, {},
                                             {{"trackIds", QVariantList{}}});
    EXPECT_EQ(page->header()->title(), "Blue (Remastered)");
    EXPECT_EQ(page->header()->infoTexts().first(), "2021");
    // The count comes from the row, where it was set to 4, although the library holds one track.
    EXPECT_EQ(page->album().trackCount, 4);

    // The tracks go before the album because they carry its id.
    library.db().execute("DELETE FROM tracks WHERE album_id = ?", {blue.id});
    library.db().execute("DELETE FROM albums WHERE id = ?", {blue.id});
    // This post has no user info at all and must be handled as well. Finding no row, the page
    // keeps the last title it knew.
    NotificationCenter::defaultCenter().post(Notifications::trackMetadataChanged);
    EXPECT_EQ(page->header()->title(), "Blue (Remastered)");
    EXPECT_TRUE(page->songs()->tracks().isEmpty()); // the list below reads again and is empty
}

TEST_F(AlbumDetailViewGuiTest, NewArtworkForThisAlbumReplacesTheCover) {
    add({.title = "A", .album = "Blue", .playable = true});
    add({.title = "A", .album = "Green", .playable = true});
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::red);
    // The picture file has to exist before the page asks for its cover.
    ASSERT_TRUE(cover.save(dir.filePath("cover.jpg")));
    // Declared before the page, so it is destroyed after it; the services hold a bare pointer to
    // it.
    ArtworkManager artwork(library.db());
    AppServices s = services();
    s.artwork = &artwork;
    const Album blue = album("Blue");
    auto page = show(blue, s);
    HeaderPicture* picture = page->header()->picture();
    ASSERT_TRUE(Polling::until([&] { return picture->hasImage(); }));

    struct Case {
        const char* what;
        QVariantMap info;
        bool reloads;
    };
    // The id must arrive as an integer: a string with the right digits is ignored. The reloading
    // case comes last because it empties the picture, while the others expect to find the cover
    // still there.
    const Case cases[] = {
        {"another album", {{"albumId", QVariant::fromValue<qint64>(album("Green").id)}}, false},
        {"no user info", {}, false},
        {"not an integer", {{"albumId", QString::number(blue.id)}}, false},
        {"this album", {{"albumId", QVariant::fromValue<qint64>(blue.id)}}, true},
    };
    for (const Case& c : cases) {
        NotificationCenter::defaultCenter().post(Notifications::artworkDidChange, {}, c.info);
        // No events run between the post and this check, so the new cover can't have arrived yet
        // and an empty picture shows that the reload began.
        EXPECT_EQ(picture->hasImage(), !c.reloads) << c.what; // the placeholder until the new cover is in
    }
    EXPECT_TRUE(Polling::until([&] { return picture->hasImage(); }));
}

// A page popped while the read of its artist row waits on the database gets nothing afterwards.
TEST_F(AlbumDetailViewGuiTest, PoppingThePageDuringItsArtistReadIsSafe) {
    add({.title = "A", .album = "Blue"});
    DetailColumn column;
    column.setServices(services());
    column.resize(900, 700);
    column.show();
    NavigationPath path;
    path.append(album("Blue"));
    column.showPath(path);
    auto* page = qobject_cast<AlbumDetailView*>(column.topPage());
    ASSERT_TRUE(page);
    // Letting the first read finish leaves the one started under the hold as the read being
    // tested.
    ASSERT_TRUE(Polling::until([&] { return page->artist().has_value(); }));
    {
        // The order matters: block the database, start the read, remove the page, and release the
        // hold at the closing brace. Released earlier, the answer could arrive while the page
        // still exists.
        DatabaseHold hold(library.db());
        page->loadDetails(); // the artist read now waits behind the hold
        column.showPath(NavigationPath());
        // Destroys objects waiting in deleteLater() now instead of in a later event loop, so the
        // page is gone before the read can go on. The page pointer must not be used after this.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Polling::runFor(200); // the late answer arrives and finds no page
    EXPECT_EQ(column.count(), 0);
}

// In a main window: the album page's artist link pushes the artist page, whose album tile pushes the
// album page again.
TEST(AlbumDetailViewWindowGuiTest, TheArtistLinkAndTheAlbumTileOpenTheirPages) {
    WindowFixture f;
    AudioMetadata m = TestLibrary::metadata("song", "Song");
    m.album = "Blue Train";
    m.artist = "John Coltrane";
    f.library.addTrack(m);
    // Added before the window is made, since the test needs it to open on the main layout.
    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                          {f.dir.filePath("music")});
    auto window = f.window();
    window->resize(1100, 800);
    ContentView* view = window->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);
    const Album album = AlbumDAO(f.library.db()).getAllAlbums().value(0);
    NotificationCenter::defaultCenter().post(Notifications::navigateToAlbum, QVariant::fromValue(album));
    auto* albumPage = qobject_cast<AlbumDetailView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_TRUE(albumPage);
    // The link is hidden until the artist row has been read, so clicking earlier would miss it.
    ASSERT_TRUE(Polling::until([&] { return albumPage->artistLink()->isVisible(); }));
    QTest::mouseClick(albumPage->artistLink(), Qt::LeftButton);
    ASSERT_EQ(view->navigationPath().size(), 2);
    auto* artistPage = qobject_cast<ArtistDetailView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_TRUE(artistPage);
    EXPECT_EQ(window->windowTitle(), "John Coltrane");

    ASSERT_TRUE(Polling::until([&] { return artistPage->hasLoadedData(); }));
    TileGridView* grid = artistPage->albumsSection()->grid();
    ASSERT_EQ(grid->itemCount(), 1);
    Polling::runFor(50);
    // The click lands 4 pixels inside the tile's bottom left corner, in the text below the
    // picture, away from the play button on the picture.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(0).bottomLeft() + QPoint(4, -4));
    // Album, artist, album: the tile adds a third entry and doesn't go back to the first.
    ASSERT_EQ(view->navigationPath().size(), 3);
    EXPECT_EQ(window->windowTitle(), "Blue Train");
}

TEST_F(AlbumDetailViewGuiTest, TheCoversMenuChoosesArtworkForThisAlbum) {
    add({.title = "One", .album = "Blue"});
    QStringList chosen;
    AppServices s = services();
    s.chooseArtwork = [&](const Album& a) { chosen << a.title; };
    auto page = show(album("Blue"), s);
    // The menu is built without being opened, because an open menu would wait for input. The
    // caller owns it.
    const std::unique_ptr<QMenu> menu = page->makeCoverMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Choose Artwork...");
    menu->actions().first()->trigger();
    EXPECT_EQ(chosen, QStringList{"Blue"});
    QWidget* cover = page->findChild<QWidget*>("cover");
    ASSERT_TRUE(cover);
    // With this policy Qt sends a signal on a right click, and the page can answer it with its own
    // menu.
    EXPECT_EQ(cover->contextMenuPolicy(), Qt::CustomContextMenu);
    // Without a picker the cover has no menu at all.
    EXPECT_TRUE(show(album("Blue"))->makeCoverMenu()->actions().isEmpty());
}
