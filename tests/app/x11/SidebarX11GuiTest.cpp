// The sidebar on a real X screen over a seeded library: every section, a playlist made from the
// footer menu that takes a track table's drag data, the Playback keys and the shortcuts sheet, and
// the alert for a library folder that was renamed away before start-up.
#include "../PlayerWindowFixture.h"

#include "app/MainLayout.h"
#include "app/sidebar/PlaylistNameAlert.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "app/sidebar/SidebarPlaylistCommands.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "database/PlaylistDAO.h"
#include "library/SecurityBookmarkManager.h"
#include "support/PrivateXServer.h"
#include "views/player/KeyboardShortcutsView.h"
#include "views/player/MiniPlayerWindowManager.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace player_fixture;

// Runs one long scenario in which later steps lean on the state left by earlier ones: the alert is
// dismissed before the sidebar is used, and the playlist made from the menu is the row that takes
// the drop and the hover. Tracks, playlists and the lost folder are set up before the window is
// built. Results are read from the window's own state and from the database, with polling for
// changes that need time in the event loop.
class SidebarX11GuiTest : public PlayerWindowFixture {};

// Plays a drag by hand: enter, move and drop go straight to the viewport, so no drag loop or
// button grab is involved. A refused move ends the helper before the drop is sent. The asserts
// return from this helper and not from the test, so the caller carries on after a failure here.
// The caller keeps ownership of the mime data.
void dropOnRow(SidebarList* list, std::int64_t playlistId, QMimeData* mime) {
    const QPoint at = list->visualItemRect(list->rowForPlaylist(playlistId)).center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());
}

} // namespace

TEST_F(SidebarX11GuiTest, TheSeededSidebarItsPlaylistCommandsAndTheLostFolderAlert) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The seeded library: tracks of three genres, two playlists.
    QList<Track> tracks;
    int n = 0;
    for (const char* genre : {"Jazz Fusion", "Hard Rock", "Reggae", "Jazz", "Rock"}) {
        // n runs from 0 to 4 and gives both the id and the title, so the first track is "s0" and
        // "Song 0". The artists alternate: tracks 0, 2 and 4 are by Artist 0, tracks 1 and 3 by
        // Artist 1.
        AudioMetadata m =
            TestLibrary::metadata(QStringLiteral("s%1").arg(n), QStringLiteral("Song %1").arg(n));
        m.genre = QString::fromLatin1(genre);
        m.artist = QStringLiteral("Artist %1").arg(n % 2);
        ++n;
        // Read back after the insert so that each Track carries its database id, which the drop
        // check compares further down.
        tracks << TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }
    for (const char* name : {"Road Trip", "evening"}) {
        Playlist p;
        p.name = QString::fromLatin1(name);
        PlaylistDAO(library.db()).createPlaylist(p);
    }
    // A library folder renamed away before start-up: the bookmark store restores at creation.
    const QString folder = dir.filePath("Library Music");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // This store lives just for the block. The one built after the rename works from the same
        // JSON file, as it would in a second run of the program.
        SecurityBookmarkManager before(preferences, dir.filePath("FolderBookmarks.json"));
        ASSERT_TRUE(before.recordBookmark(folder));
    }
    // The rename has to come between the two stores: the folder must exist when it is recorded and
    // be gone when the second store is created.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath("Library Music (moved)")));
    SecurityBookmarkManager bookmarks(preferences, dir.filePath("FolderBookmarks.json"));
    ASSERT_EQ(bookmarks.failedBookmarkPaths(), QStringList{folder});

    MiniPlayerWindowManager mini(services());
    // The lambda holds a reference to the local mini, while toggleMiniPlayer outlives the test
    // body; hence the reset on the last line.
    toggleMiniPlayer = [&] { mini.toggle(); };
    // The lambda is called on the spot to give the window a set of services that points at the
    // local bookmark store, whose failed path leads to the alert.
    windows.push_back(std::make_unique<MainWindow>([&] {
        AppServices s = services();
        s.bookmarks = &bookmarks;
        return s;
    }()));
    MainWindow* window = windows.back().get();
    menus->install(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    activate(*window);
    ContentView* view = window->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);

    // The alert comes with the main layout's appearance.
    ASSERT_TRUE(
        Polling::until([&] { return view->bookmarkAlert() && view->bookmarkAlert()->isVisible(); }, 3000));
    EXPECT_EQ(view->bookmarkAlert()->windowTitle(), "Library Folder Access Lost");
    // The alert must name the path as it was recorded, not the place the folder was moved to.
    EXPECT_TRUE(view->bookmarkAlert()->text().endsWith(":\n" + folder));
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("folder-access-alert").isEmpty());
    // The button is found by its text. If none says "Dismiss", nothing is clicked and the wait
    // below fails.
    for (QAbstractButton* button : view->bookmarkAlert()->buttons()) {
        if (button->text() == "Dismiss") {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    ASSERT_TRUE(Polling::until([&] { return !view->bookmarkAlert(); }, 2000));
    activate(*window);

    Sidebar* sidebar = view->mainLayout()->sidebar();
    SidebarList* list = sidebar->list();
    // Waits for the last expected header before the exact comparison, which also checks the order
    // of the sections.
    ASSERT_TRUE(Polling::until([&] { return list->headers().contains("Radio"); }, 5000));
    EXPECT_EQ(list->headers(), (QStringList{"Library", "Discover", "Tools", "Playlists", "Radio"}));

    // A playlist from the footer menu.
    QMenu* menu = sidebar->newPlaylistButton()->menu();
    // Triggers the action without opening the menu. The name alert must exist as soon as this
    // returns, since the next lines don't poll for it.
    menu->actions().first()->trigger();
    PlaylistNameAlert* alert = sidebar->commands().nameAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    // The spaces around the typed name must be trimmed: the stored name is expected to be "Friday
    // Mix".
    QTest::keyClicks(alert->nameField(), "  Friday Mix ");
    QTest::mouseClick(alert->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(
        Polling::until([&] { return PlaylistDAO(library.db()).getAllPlaylists().size() == 3; }, 2000));
    // Relies on getAllPlaylists putting the new playlist ahead of the two seeded ones; with
    // another order the name check fails.
    const Playlist made = PlaylistDAO(library.db()).getAllPlaylists()[0];
    EXPECT_EQ(made.name, "Friday Mix");
    // Creating a playlist must also select it in the window.
    ASSERT_TRUE(view->selection()->playlistValue());
    EXPECT_EQ(view->selection()->playlistValue()->id, made.id);

    // A track table's drag data for two rows, dropped on the new row.
    TrackTableView table(services());
    table.setTracks(tracks);
    std::unique_ptr<QMimeData> mime(table.trackModel()->mimeDataForRows({0, 2}));
    ASSERT_TRUE(mime);
    dropOnRow(list, made.id, mime.get());
    // The inner query orders by position, so the check covers the order as well as the tracks: ids
    // 1 and 3 must give "1,3", not "3,1".
    EXPECT_EQ(library.scalar("SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM playlist_tracks "
                             "WHERE playlist_id = ? ORDER BY position)",
                             {made.id}),
              QString("%1,%2").arg(tracks[0].id).arg(tracks[2].id));

    // The pointer over a playlist row shows its delete button.
    const QPoint over = list->visualItemRect(list->rowForPlaylist(made.id)).center();
    QTest::mouseMove(list->viewport(), over);
    ASSERT_TRUE(Polling::until([&] { return list->hoveredPlaylistId() == made.id; }, 2000));
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("sidebar").isEmpty());
    // grab() renders the widget itself, independent of what the X screen shows. The result of
    // saving it is not checked, so a missing folder does not fail the test.
    const QImage grabbed = sidebar->grab().toImage();
    EXPECT_FALSE(grabbed.isNull());
    grabbed.save(QCoreApplication::applicationDirPath() + "/screenshots/sidebar-widget.png");

    // Ctrl+Shift+M twice: the same mini player shown and hidden.
    activate(*window); // the closed name alert took the activation with it
    list->setFocus();
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Polling::until([&] { return mini.isVisible(); }, 2000));
    QWidget* shown = mini.window();
    // The mini player may have become the active window when it was shown, and window shortcuts
    // need their own window active.
    activate(*window);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Polling::until([&] { return !mini.isVisible(); }, 2000));
    // The same pointer after hiding shows that the toggle keeps the window rather than building a
    // new one.
    EXPECT_EQ(mini.window(), shown);

    // Ctrl+/ shows the shortcuts sheet.
    activate(*window);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(view->keyboardShortcutsSheet());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->keyboardShortcutsSheet()));
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("keyboard-shortcuts-sheet").isEmpty());
    QTest::mouseClick(view->keyboardShortcutsSheet()->closeButton(), Qt::LeftButton);
    // Closing must also clear the view's pointer to the sheet, not merely hide it.
    EXPECT_TRUE(Polling::until([&] { return !view->keyboardShortcutsSheet(); }, 2000));
    toggleMiniPlayer = nullptr;
}
