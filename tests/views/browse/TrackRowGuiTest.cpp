/*
 * Drives single track rows through their button, mouse and menu, and checks the effect on the
 * queue, the player, the favourite flag and playlists. Rows get their services from the fixture,
 * so each result can be read from the same queue and database that the row acted on. Menus are
 * built without a parent and held by the test. A row works on the Track it was given, which may
 * differ from what the database holds, and one test relies on just that.
 */
#include "views/browse/TrackRow.h"

#include "database/PlaylistDAO.h"
#include "BrowsePageFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class TrackRowGuiTest : public BrowsePageFixture {
protected:
    // Separators are written as a dash, so a comparison covers the grouping of the menu as well as
    // its entries.
    static QStringList titles(const QMenu& menu) {
        QStringList out;
        for (const QAction* action : menu.actions()) {
            out << (action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        return out;
    }
    // Compares the raw action text, so an ampersand escaped for the menu has to be given doubled.
    // Without a match it records a failure that does not end the test and returns null.
    static QAction* item(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }
};

} // namespace

TEST_F(TrackRowGuiTest, ShowsTheNumberTitleAlbumAndDuration) {
    // The title carries markup and an ampersand to show that the label prints them as they are.
    // 187 seconds are 3 * 60 + 7 and must read "3:07".
    Track withAlbum = add({.title = "<b>Song</b> & Co", .album = "Blue", .seconds = 187});
    Track withoutAlbum = withAlbum;
    // A copy that differs only in having no album, so a missing label can be put down to that
    // alone.
    withoutAlbum.albumTitle.reset();
    struct Case {
        Track track;
        bool albumLine;
    };
    for (const Case& c : {Case{withAlbum, true}, Case{withoutAlbum, false}}) {
        TrackRow row(services(), c.track, 7);
        row.show();
        auto* number = row.findChild<QLabel*>("number");
        ASSERT_TRUE(number);
        // The number is the one passed to the row; the track itself was added without a track
        // number.
        EXPECT_EQ(number->text(), "7");
        EXPECT_EQ(number->width(), TrackRow::numberWidth);
        EXPECT_TRUE(number->alignment() & Qt::AlignRight);
        auto* title = row.findChild<QLabel*>("title");
        EXPECT_EQ(title->text(), "<b>Song</b> & Co");
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        // Without an album the label must not exist at all; an empty label would still be found
        // and fail the check.
        EXPECT_EQ(row.findChild<QLabel*>("album") != nullptr, c.albumLine);
        EXPECT_EQ(row.findChild<QLabel*>("duration")->text(), "3:07");
        EXPECT_EQ(row.playButton()->toolTip(), "Play track");
    }
}

TEST_F(TrackRowGuiTest, PlayButtonDoubleClickAndPlayNowStartOnlyThisTrack) {
    const Track a = add({.title = "A", .album = "Blue", .playable = true});
    const Track b = add({.title = "B", .album = "Blue", .playable = true});
    const Track c = add({.title = "C", .album = "Blue", .playable = true});
    // The three ways to play go through the same checks, once for a track already in the queue and
    // once for one that is not, so they cannot drift apart.
    const std::function<void(TrackRow&)> plays[] = {
        [](TrackRow& row) { row.playButton()->click(); },
        [](TrackRow& row) { QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(row.width() / 2, row.height() / 2)); },
        [](TrackRow& row) {
            std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
            menu->actions().first()->trigger();
        },
    };
    for (const auto& play : plays) {
        // Restores the two queued tracks, because the second half of each round leaves a queue
        // holding only c.
        queue.setQueue({a, b}, 0);
        TrackRow inQueue(services(), b, 2);
        // The row is not shown here, so it gets a size by hand; the double click aims at half its
        // width and height.
        inQueue.resize(500, 40);
        play(inQueue);
        settle();
        EXPECT_EQ(idsOf(queue.queue()), (QList<std::int64_t>{a.id, b.id})); // the queue jumps to it
        EXPECT_EQ(queue.currentIndex(), 1);
        TrackRow notQueued(services(), c, 3);
        notQueued.resize(500, 40);
        play(notQueued);
        settle();
        EXPECT_EQ(idsOf(queue.queue()), QList<std::int64_t>{c.id}); // a queue of just this track
        EXPECT_EQ(player().currentTrack()->id, c.id);
    }
}

TEST_F(TrackRowGuiTest, TheMenuActsOnThisOneTrack) {
    const Track a = add({.title = "A", .album = "Blue"});
    const Track b = add({.title = "B", .album = "Blue"});
    const Track row3 = add({.title = "R", .album = "Blue"});
    TrackRow row(services(), row3, 3);
    std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
    EXPECT_EQ(titles(*menu), (QStringList{"Play Now", "Add to Queue", "Play Next", "—", "Add to Favorites",
                                          "Add to Playlist", "—", "Edit Info...", "Show in File Manager"}));
    for (QAction* action : menu->actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    struct Case {
        const char* item;
        QList<std::int64_t> expected;
    };
    // With a current and b behind it, adding to the queue puts the new track last, while playing
    // it next puts it between the two.
    const Case cases[] = {
        {"Add to Queue", {a.id, b.id, row3.id}},
        {"Play Next", {a.id, row3.id, b.id}},
    };
    for (const Case& c : cases) {
        // One menu serves both cases, but the queue is set back each time, so the second result
        // does not contain the track added by the first.
        queue.setQueue({a, b}, 0);
        item(*menu, c.item)->trigger();
        EXPECT_EQ(idsOf(queue.queue()), c.expected) << c.item;
    }

    int changes = 0;
    QObject::connect(&row, &TrackRow::tracksToEditChanged, [&] { ++changes; });
    item(*menu, "Edit Info...")->trigger();
    ASSERT_TRUE(row.tracksToEdit());
    EXPECT_EQ(idsOf(*row.tracksToEdit()), QList<std::int64_t>{row3.id});
    row.closeEditor();
    EXPECT_FALSE(row.tracksToEdit());
    // One signal for opening the editor and one for closing it make 2.
    EXPECT_EQ(changes, 2);
}

// The row keeps the value of the page's last load; the stored flag may have changed since.
TEST_F(TrackRowGuiTest, TheFavouriteItemDoesWhatItsTitleSaysOnAStaleRow) {
    // held is the flag the row carries and decides the title; stored is the flag in the database;
    // after is what the title promises. In the first case held is false and stored is true, so the
    // item reads "Add to Favorites" and the flag must stay 1. Flipping the stored flag would turn
    // it to 0.
    struct Case {
        bool held;
        bool stored;
        const char* title;
        bool after;
    };
    const Case cases[] = {
        {false, true, "Add to Favorites", true},      // stays a favourite
        {true, false, "Remove from Favorites", false}, // stays not one
        {false, false, "Add to Favorites", true},
        {true, true, "Remove from Favorites", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        Track track = add({.title = QString("T%1").arg(++n), .album = "Blue"});
        // The stored flag is set behind the back of the copy already read, and the next line then
        // gives that copy its own value, which makes the two differ where the case asks for it.
        library.db().execute("UPDATE tracks SET is_favorite = ? WHERE id = ?", {c.stored ? 1 : 0, track.id});
        track.isFavorite = c.held;
        TrackRow row(services(), track, 1);
        std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
        QAction* favourite = item(*menu, c.title);
        ASSERT_TRUE(favourite);
        favourite->trigger();
        settle();
        EXPECT_EQ(scalar("SELECT is_favorite FROM tracks WHERE id = ?", {track.id}), c.after ? "1" : "0")
            << c.title << " held " << c.held << " stored " << c.stored;
    }
}

TEST_F(TrackRowGuiTest, AddToPlaylistOffersOnlyPlaylistsThatTakeEntries) {
    const Track track = add({.title = "A", .album = "Blue"});
    {
        // This row and its menu are gone before the playlists are created. With no playlist to
        // offer, the submenu has only the entry for a new one and no separator.
        TrackRow row(services(), track, 1);
        std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
        EXPECT_EQ(titles(*item(*menu, "Add to Playlist")->menu()), QStringList{"Create New Playlist..."});
    }
    PlaylistDAO playlists(library.db());
    Playlist manual;
    manual.name = "Road & Rail";
    manual.id = playlists.createPlaylist(manual);
    Playlist smart;
    smart.name = "Recent";
    // The smart playlist is stored like the manual one but must not be offered. The check on its
    // id makes sure that it exists, so its absence from the submenu means something.
    smart.isSmartPlaylist = true;
    smart.smartCriteria = QStringLiteral("{\"matchAll\":true,\"rules\":[]}");
    ASSERT_GT(playlists.createPlaylist(smart), 0);

    // Built anew after the playlists were stored, so that the submenu is made from the current
    // ones.
    TrackRow row(services(), track, 1);
    std::unique_ptr<QMenu> menu(row.buildMenu(nullptr));
    QMenu* submenu = item(*menu, "Add to Playlist")->menu();
    // Qt takes a single "&" in an action's text as the mark of a shortcut key, so the name "Road &
    // Rail" has to be doubled to "Road && Rail" to appear correctly. The separator comes with the
    // first playlist.
    EXPECT_EQ(titles(*submenu), (QStringList{"Create New Playlist...", "—", "Road && Rail"}));
    item(*submenu, "Road && Rail")->trigger();
    EXPECT_EQ(idsOf(playlists.getPlaylistTracks(manual.id)), QList<std::int64_t>{track.id});
}
