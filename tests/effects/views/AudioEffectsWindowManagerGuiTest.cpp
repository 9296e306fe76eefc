/*
 * Drives the window of the effects editor through its manager, the menu item and the key, on an
 * emptied chain. One test follows a single window through showing, closing and toggling. The other
 * puts the same toggle behind the application's menus and sends the key to the main window and
 * then to the effects window. In both, the rig is declared before the manager, because the context
 * refers back into the rig; reverse destruction then takes the manager down first.
 */
#include "app/AppMenus.h"
#include "effects/views/AudioEffectsEditorRig.h"
#include "effects/views/AudioEffectsWindowManager.h"
#include "support/Polling.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Key clicks reach a shortcut when their window is active, so the wait has to succeed before a key
// is sent. A failed ASSERT returns from this helper alone; the calling test runs on.
void activate(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(AudioEffectsWindowManagerGuiTest, OneWindowMadeOnFirstUseCentredAndHiddenOnClose) {
    AudioEffectsEditorRig editor;
    AudioEffectsWindowManager manager(editor.context());
    EXPECT_FALSE(manager.window());
    EXPECT_FALSE(manager.isVisible());
    manager.showWindow();
    QWidget* window = manager.window();
    ASSERT_TRUE(window);
    manager.showWindow();
    EXPECT_EQ(manager.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Audio Effects");
    EXPECT_EQ(window->size(), QSize(700, 400));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->findChild<QWidget*>("AudioEffectsView"));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of slack cover integer halves: a 700 pixel wide window at x = 0 has its centre at
    // 349, not 350.
    EXPECT_LE((window->geometry().center() - free.center()).manhattanLength(), 2);

    window->close();
    EXPECT_FALSE(manager.isVisible());
    manager.showWindow();
    // The same pointer after a close shows that closing hides the window and keeps it for the next
    // showing.
    EXPECT_EQ(manager.window(), window);
    EXPECT_TRUE(window->isVisible());
    manager.toggle();
    EXPECT_FALSE(manager.isVisible());
    manager.toggle();
    EXPECT_TRUE(manager.isVisible());
    EXPECT_EQ(manager.window(), window);
}

// The Playback item sits between the two other window toggles; its key works in the main window
// and in the effects window itself.
TEST(AudioEffectsWindowManagerGuiTest, ThePlaybackItemAndCtrlShiftEToggleTheWindowFromAnyWindow) {
    AudioEffectsEditorRig editor;
    AudioEffectsWindowManager manager(editor.context());
    QUndoStack undo;
    AppMenus::Commands commands;
    commands.toggleAudioEffects = [&] { manager.toggle(); };
    AppMenus menus(commands, nullptr, &undo);
    QMainWindow main;
    menus.install(&main);
    QStringList playback;
    for (QAction* menu : main.menuBar()->actions()) {
        if (menu->text() == "&Playback") {
            for (QAction* item : menu->menu()->actions()) {
                playback << item->text();
            }
        }
    }
    const qsizetype at = playback.indexOf("Audio Effects");
    // A missing item gives -1; 0 fails as well, since the next check needs a neighbour before it.
    ASSERT_GT(at, 0);
    EXPECT_EQ(playback.value(at - 1), "Mini Player");
    EXPECT_EQ(playback.value(at + 1), "Immersive Mode");
    QAction* item = menus.audioEffectsAction();
    EXPECT_TRUE(menus.playbackActions().contains(item));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // With Qt's default window context the key would not fire from the effects window, which is a
    // window of its own.
    EXPECT_EQ(item->shortcutContext(), Qt::ApplicationShortcut);

    item->trigger();
    EXPECT_TRUE(manager.isVisible());
    item->trigger();
    EXPECT_FALSE(manager.isVisible());

    main.show();
    activate(main);
    QTest::keyClick(&main, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Polling::until([&] { return manager.isVisible(); }, 2000));
    // The window is now visible, so the same key sent to it has to hide it.
    activate(*manager.window());
    QTest::keyClick(manager.window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Polling::until([&] { return !manager.isVisible(); }, 2000));
}

} // namespace
