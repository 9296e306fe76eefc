/*
 * Checks that playlist edits show up as undo and redo entries in a window's Edit menu, and that
 * the menu actions and the keyboard shortcut really reverse them in the database. The manager and
 * the menus share one undo stack, which the manager's edits fill and the menu entries reflect.
 * Playlist work runs on the manager's queue, so the tests wait for the stack to grow or
 * synchronise with that queue before they read the database.
 */
#include "app/AppMenus.h"

#include "database/PlaylistDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

class AppMenusGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            tracks << lib.addTrack(QString::number(i), QString("t%1").arg(i));
        }
        Playlist p;
        p.name = "Mix";
        playlist = PlaylistDAO(lib.db()).createPlaylist(p);
        ASSERT_GT(playlist, 0);
        for (std::int64_t id : tracks) {
            ASSERT_TRUE(PlaylistDAO(lib.db()).addTrack(playlist, id));
        }
        menus.install(&window);
    }
    // The inner query sorts by position before the titles are joined with spaces, so an untouched
    // playlist reads "t0 t1 t2" and one without its second track "t0 t2".
    QString titles() {
        return lib.scalar("SELECT group_concat(t.title, ' ') FROM (SELECT * FROM playlist_tracks WHERE "
                          "playlist_id = ? ORDER BY position) pt JOIN tracks t ON t.id = pt.track_id",
                          {playlist});
    }
    // Describes the menu as text: a separator becomes "-" and a disabled entry gets " (off)". Just
    // the first three entries are kept, so later ones can change without touching these tests.
    // Without an Edit menu the list is empty and the comparisons fail.
    QStringList editMenu() {
        QStringList texts;
        for (QAction* action : window.menuBar()->actions()) {
            if (action->text() == "&Edit") {
                for (QAction* item : action->menu()->actions()) {
                    texts << (item->isSeparator() ? "-" : item->text() + (item->isEnabled() ? "" : " (off)"));
                }
            }
        }
        return texts.mid(0, 3);
    }
    // The removal finishes in the background; its arrival on the stack is the sign that it is
    // done. Waiting for a count of exactly 1 requires a stack that was empty before.
    void removeSecond() {
        manager.removeTrack(tracks[1], playlist);
        ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 1; }, 5000));
    }

    // The order of these members matters: the manager needs the database and the undo manager, and
    // the menus need its stack, so those are constructed earlier and destroyed later.
    TestLibrary lib;
    UndoRedoManager undo;
    PlaylistManager manager{lib.db(), undo};
    AppMenus menus{AppMenus::Commands{}, nullptr, &undo.undoStack()};
    QMainWindow window;
    QList<std::int64_t> tracks;
    std::int64_t playlist = 0;
};

TEST_F(AppMenusGuiTest, EditMenuUndoesAndRedoesPlaylistEdits) {
    EXPECT_EQ(editMenu(), QStringList({"Undo (off)", "Redo (off)", "-"}));
    EXPECT_EQ(menus.undoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(menus.redoAction()->shortcut(), QKeySequence(QKeySequence::Redo));

    removeSecond();
    EXPECT_EQ(titles(), "t0 t2");
    EXPECT_EQ(editMenu(), QStringList({"Undo Remove Track", "Redo (off)", "-"}));
    menus.undoAction()->trigger();
    // The empty job returns after the work queued before it, so the undo has reached the database
    // when the titles are read.
    manager.playlistQueue().sync([] {});
    EXPECT_EQ(titles(), "t0 t1 t2");
    EXPECT_EQ(editMenu(), QStringList({"Undo (off)", "Redo Remove Track", "-"}));
    menus.redoAction()->trigger();
    manager.playlistQueue().sync([] {});
    EXPECT_EQ(titles(), "t0 t2");

    manager.deletePlaylistWithUndo(playlist);
    // Two steps by now: the removal, which was redone, and the deletion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return undo.undoStack().count() == 2; }, 5000));
    EXPECT_EQ(editMenu(), QStringList({"Undo Delete Playlist", "Redo (off)", "-"}));
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM playlists"), "0");
    menus.undoAction()->trigger();
    manager.playlistQueue().sync([] {});
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM playlists"), "Mix");
    // The restored playlist's id is read back instead of being assumed equal to the old one, since
    // titles() looks the tracks up by it.
    playlist = lib.scalar("SELECT id FROM playlists").toLongLong();
    EXPECT_EQ(titles(), "t0 t2");
    EXPECT_EQ(editMenu(), QStringList({"Undo Remove Track", "Redo Delete Playlist", "-"}));
}

TEST_F(AppMenusGuiTest, TheUndoKeyReachesTheStackUnlessATextFieldTakesIt) {
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    removeSecond();

    // A text field with its own edit history keeps Ctrl+Z for itself.
    field->setFocus();
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // One undo takes back both letters, because the field joins typing in a row into a single
    // step. The unchanged titles below show that the key did not reach the playlist stack as well.
    EXPECT_EQ(field->text(), "");
    manager.playlistQueue().sync([] {});
    EXPECT_EQ(titles(), "t0 t2");

    window.setFocus();
    field->clearFocus();
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    manager.playlistQueue().sync([] {});
    EXPECT_EQ(titles(), "t0 t1 t2");
}

} // namespace
