/*
 * Runs the main windows, their menus and the settings window wired together, and checks what their
 * commands do across several windows. Program ties the parts by callbacks: menu commands reach the
 * window list or the settings window, and the list has the menus installed in each window it
 * makes. Quitting only adds to a counter, so a test can go on after it and count the requests.
 * Windows are activated before keys are sent, because closing and shortcuts depend on which window
 * is active.
 */
#include "WindowFixture.h"

#include "app/AppMenus.h"
#include "app/MainWindowList.h"
#include "app/SettingsWindowManager.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ScriptConsoleWindowManager.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The program's wiring of windows, menus and the settings window, over the test's managers.
struct Program {
    // Members are destroyed in reverse order: the window list goes first, then the menus and the
    // settings, and the fixture whose services they use goes last. Keep it declared first.
    WindowFixture f;
    int quits = 0;
    SettingsWindowManager settings{[this] {
        SettingsServices s;
        s.preferences = f.services().preferences;
        return s;
    }};
    std::unique_ptr<AppMenus> menus;
    std::unique_ptr<MainWindowList> list;

    // The menus are built before the list although their commands use it. That works because the
    // commands look the list up through this only when triggered, while the list's install
    // callback needs the menus as soon as it makes a window.
    Program() {
        menus = std::make_unique<AppMenus>(AppMenus::Commands{
            [this] { list->newWindow()->show(); },
            [this] { list->closeActive(); },
            [this] { ++quits; },
            [this] { settings.show(); },
        });
        // The counter rises by two routes, the Quit command and the callback given to the list, so
        // the tests can expect exact numbers for both.
        list = std::make_unique<MainWindowList>(
            f.services(), [this] { ++quits; }, [this](MainWindow* w) { menus->install(w); });
    }
    MainWindow* open() {
        MainWindow* window = list->newWindow();
        window->show();
        WindowFixture::activate(*window);
        return window;
    }
};

// Menus stand flush left and their items are indented by two spaces. An item without a shortcut
// keeps the space after its text, which is why "Open Scripts Folder " ends in one in the expected
// list. Separators are skipped.
QStringList menuTitles(MainWindow* window) {
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions()) {
        titles << menu->text();
        for (QAction* item : menu->menu()->actions()) {
            if (!item->isSeparator()) {
                titles << "  " + item->text() + " " + item->shortcut().toString();
            }
        }
    }
    return titles;
}

} // namespace

TEST(MainWindowListGuiTest, EveryWindowHasTheSameMenusOverOneSetOfActions) {
    Program p;
    MainWindow* first = p.open();
    MainWindow* second = p.open();
    // Undo and Redo take their keys from Qt's standard sequences, which differ between platforms,
    // so the expected text is worked out the same way.
    const QStringList expected = {"&File",
                                  "  New Window Ctrl+N",
                                  "  Close Window Ctrl+W",
                                  "  Quit Ctrl+Q",
                                  "&Edit",
                                  "  Undo " + QKeySequence(QKeySequence::Undo).toString(),
                                  "  Redo " + QKeySequence(QKeySequence::Redo).toString(),
                                  "  Cut Ctrl+X",
                                  "  Copy Ctrl+C",
                                  "  Paste Ctrl+V",
                                  "  Select All Ctrl+A",
                                  "  Settings… Ctrl+,",
                                  "&Playback",
                                  "  Play/Pause Ctrl+P",
                                  "  Next Track Ctrl+Right",
                                  "  Previous Track Ctrl+Left",
                                  "  Volume Up Ctrl+Up",
                                  "  Volume Down Ctrl+Down",
                                  "  Toggle Queue Ctrl+Shift+U",
                                  "  Mini Player Ctrl+Shift+M",
                                  "  Audio Effects Ctrl+Shift+E",
                                  "  Immersive Mode Ctrl+Shift+F",
                                  "&Scripts",
                                  "  Open Scripts Folder ",
                                  "  Script Console Ctrl+Shift+J"};
    EXPECT_EQ(menuTitles(first), expected);
    EXPECT_EQ(menuTitles(second), expected);
    // The actions are children of the AppMenus object and not of a window, so one pass over them
    // covers both windows.
    for (QAction* item : p.menus->findChildren<QAction*>()) {
        if (item == p.menus->undoAction() || item == p.menus->redoAction()) {
            continue; // they follow the undo stack
        }
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
}

TEST(MainWindowListGuiTest, NewWindowHasFreshStateAndClosingTheLastQuits) {
    Program p;
    MainWindow* first = p.open();
    // The first window is moved off its defaults, so that a new window which copied or shared its
    // state would show up below.
    first->contentView()->setShowQueue(true);
    first->contentView()->setSelection(SidebarItem(SidebarItem::Kind::stats));
    QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier); // File ▸ New Window
    ASSERT_EQ(p.list->windows().size(), 2);
    MainWindow* second = p.list->windows().last();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->contentView()->showQueue());
    EXPECT_EQ(second->contentView()->selection(), SidebarItem(SidebarItem::Kind::home));

    WindowFixture::activate(*second);
    EXPECT_EQ(p.list->active(), second);
    p.settings.show(); // an open settings window keeps nothing running
    // Showing the settings window may take the activation, and Ctrl+W closes the active main
    // window, so the second window is made active again.
    WindowFixture::activate(*second);
    QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier); // File ▸ Close Window
    QApplication::processEvents();
    EXPECT_EQ(p.list->windows(), QList<MainWindow*>{first});
    EXPECT_EQ(p.list->active(), first);
    EXPECT_EQ(p.quits, 0);
    // The settings window has not been closed by now, yet the count goes from 0 to 1: only main
    // windows keep the program running.
    first->close();
    EXPECT_EQ(p.quits, 1);
    EXPECT_TRUE(p.list->isEmpty());
}

TEST(MainWindowListGuiTest, EditCommandsWorkOnTheFocusedWidget) {
    Program p;
    MainWindow* window = p.open();
    // The window owns the field and deletes it with itself.
    auto* edit = new QLineEdit(window);
    edit->setText("Blue Train");
    edit->show();
    edit->setFocus();
    QApplication::processEvents();
    p.menus->selectAllAction()->trigger();
    EXPECT_EQ(edit->selectedText(), "Blue Train");
    // Cutting relies on the selection made just before and fills the clipboard for the two pastes.
    // The first paste leaves the cursor at the end, so the second one appends.
    p.menus->cutAction()->trigger();
    EXPECT_EQ(edit->text(), "");
    p.menus->pasteAction()->trigger();
    p.menus->pasteAction()->trigger();
    EXPECT_EQ(edit->text(), "Blue TrainBlue Train");
    edit->clearFocus();
    // With no widget in focus there is nobody to send the command to, and the call says so by
    // returning false.
    EXPECT_FALSE(AppMenus::sendToFocusedWidget("paste"));
}

TEST(MainWindowListGuiTest, SettingsOpensTheOneKeptSettingsWindow) {
    Program p;
    MainWindow* window = p.open();
    EXPECT_EQ(p.settings.settingsWindow(), nullptr); // made on first showing
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QWidget* settings = p.settings.settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), "Settings");
    // Toggling hides the window but does not delete it, so the pointer stays valid and the menu
    // command must show the same object again.
    p.settings.toggle();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(p.settings.settingsWindow(), settings); // kept
    p.menus->settingsAction()->trigger();
    EXPECT_EQ(p.settings.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

TEST(MainWindowListGuiTest, CtrlQQuitsFromTheSecondaryWindowsToo) {
    Program p;
    MainWindow* main = p.open();
    ScriptConsoleManager console;
    ScriptConsoleWindowManager consoleWindow(console);
    struct Case {
        const char* window;
        std::function<QWidget*()> show;
    };
    // The windows are opened one at a time, each when its case is reached, so an earlier case runs
    // without the later windows.
    const Case cases[] = {
        {"main", [&]() -> QWidget* { return main; }},
        {"Settings",
         [&] {
             p.settings.show();
             return p.settings.settingsWindow();
         }},
        {"Script Console",
         [&] {
             consoleWindow.show();
             return consoleWindow.window();
         }},
    };
    int expected = 0;
    for (const Case& c : cases) {
        QWidget* window = c.show();
        ASSERT_TRUE(window) << c.window;
        WindowFixture::activate(*window);
        QWidget* focused = QApplication::focusWidget();
        // The focus may still be in another window, or nowhere. The key then goes to the window
        // itself, so that the case really tests the window it names.
        QWidget* target = focused && focused->window() == window ? focused : window;
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        // Each press must add exactly one quit, so the counter reads 1, 2 and 3 over the three
        // cases. A shortcut handled twice would fail here as well as one that is ignored.
        EXPECT_EQ(p.quits, ++expected) << c.window;
    }
}
