/*
 * Sends key presses to small windows and checks which handlers registered with the shared
 * KeyDispatcher take them, and how often. A handler returns true to take a key and false to let it
 * go on to the next handler or the focused widget. The dispatcher is one object for the whole
 * process, and a window's handler counts only while that window is active, so each test activates
 * its window before sending keys.
 */
#include "ui/KeyDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A main window whose handler takes F and K and records them. The handler captures this, so it
// must not be called once the object is gone.
struct Window {
    QMainWindow window;
    QLineEdit* edit = new QLineEdit;
    QStringList keys;

    explicit Window(const QString& name) {
        window.setObjectName(name);
        window.setCentralWidget(edit);
        KeyDispatcher::shared().registerHandler(KeyDispatcher::Scope::window, &window,
                                                [this](QKeyCombination key) {
                                                    // Only the key is compared, so F and K are taken
                                                    // with whatever modifiers they come with.
                                                    if (key.key() != Qt::Key_F && key.key() != Qt::Key_K) {
                                                        return false;
                                                    }
                                                    keys << QKeySequence(key).toString();
                                                    return true;
                                                });
        window.show();
    }
    void activate() {
        window.activateWindow();
        // activateWindow() is only a request to the window system; this call makes Qt treat the
        // window as active at once.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

TEST(KeyDispatcherGuiTest, AWindowKeyActsOnceInTheActiveWindow) {
    Window first("first");
    Window second("second");
    second.activate();
    QTest::keyClick(second.edit, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(second.keys, QStringList{"Ctrl+Shift+F"});
    EXPECT_TRUE(first.keys.isEmpty());
    QTest::keyClick(second.edit, Qt::Key_A);
    EXPECT_EQ(second.edit->text(), "a"); // a key no handler takes goes on as usual

    first.activate();
    QTest::keyClick(first.edit, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(first.keys, QStringList{"Ctrl+Shift+F"});
    EXPECT_EQ(second.keys.size(), 1);
}

// With a screen reader running, Qt's accessibility bridge holds each key press, asks the reader,
// and sends the press again; that copy brings a second shortcut override of its own.
TEST(KeyDispatcherGuiTest, AKeyPressTheReaderBridgeSendsAgainActsOnce) {
    Window window("reader");
    window.activate();
    // Plays the bridge's order by hand: an override on its own, then the press sent again with a
    // second override, which must still count as one key.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(window.edit, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(window.edit, &press); // not spontaneous: Qt sends the override again first
    EXPECT_EQ(window.keys, QStringList{"Ctrl+Shift+F"});
    EXPECT_TRUE(window.edit->text().isEmpty());

    // Ignoring the repeat must end with that press, or a user pressing the same key twice would be
    // heard once.
    QTest::keyClick(window.edit, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.keys.size(), 2); // the next press of the same key acts again
}

TEST(KeyDispatcherGuiTest, AKeyOfAMenuActionIsNotHandledAgain) {
    Window window("menu");
    int triggered = 0;
    QAction* action = window.window.addAction("Find");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    window.activate();
    // The window's handler would take K as well, so its empty list shows that the action's
    // shortcut won.
    QTest::keyClick(window.edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(window.keys.isEmpty());
}

TEST(KeyDispatcherGuiTest, AShownFullScreenViewIsAskedFirst) {
    Window window("under");
    QWidget fullScreen;
    QStringList seen;
    KeyDispatcher::shared().registerHandler(KeyDispatcher::Scope::fullScreenView, &fullScreen,
                                            [&](QKeyCombination key) {
                                                // Recorded before the answer is given, so seen lists
                                                // each key the view is asked about, even one it
                                                // declines.
                                                seen << QKeySequence(key).toString();
                                                return key.key() == Qt::Key_F;
                                            });
    window.activate();
    QTest::keyClick(window.edit, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(window.keys.size(), 1); // not shown: not asked
    EXPECT_TRUE(seen.isEmpty());

    fullScreen.show();
    // Showing the view may move the activation, so the window is made active again; the key then
    // goes to the edit beneath, and still the view is asked first.
    window.activate();
    QTest::keyClick(window.edit, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(seen, QStringList{"Ctrl+F"});
    EXPECT_EQ(window.keys.size(), 1);
    QTest::keyClick(window.edit, Qt::Key_K, Qt::ControlModifier); // the view leaves it to the window
    EXPECT_EQ(window.keys.size(), 2);
}
