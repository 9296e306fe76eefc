// The Scripts page, the open Scripts menu and the script console on a real X screen, for the eye.
#include "app/AppAppearance.h"
#include "app/AppMenus.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ScriptConsoleWindowManager.h"
#include "scripting/views/ScriptsView.h"
#include "support/FakeScriptCatalog.h"
#include "support/Polling.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Sets up the Scripts page, the open Scripts menu and the console window with sample content and
// saves a screenshot of each. The tests check only that the windows appear and that a picture was
// written; how it looks is left to the person viewing it. Style and palette are set explicitly,
// and the catalog holds one script for each kind of row.
class ScriptingWindowsX11GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setStyle(QStyleFactory::create("Fusion")); }
    void SetUp() override {
        // The screenshots come from an X server, so the test stops at once on any other platform
        // plugin.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // Set again before each test, because the console test ends with the dark palette on the
        // application.
        QApplication::setPalette(AppAppearance::palette(AppAppearance::ColorScheme::light));
        ScriptMetadata running = FakeScriptCatalog::make("Now Playing Logger", "Logs every track as it starts",
                                                         "Ann", QString("trackChanged"));
        running.status = ScriptStatus::running();
        ScriptMetadata failed = FakeScriptCatalog::make("Broken Script", "Throws at the top level");
        failed.status = ScriptStatus::error("Error: boom");
        // Long enough to show how a description is shortened in a row 720 pixels wide.
        ScriptMetadata plain = FakeScriptCatalog::make(
            "Genre Totals", "Sums the library's durations by genre and prints them to the console, one "
                            "genre per line, longest first",
            "Bob");
        // The ampersand shows whether a name is drawn as written or taken as a shortcut marker,
        // above all in the menu.
        ScriptMetadata off = FakeScriptCatalog::make("Rock & Roll Shuffle", {}, "Cleo");
        off.isEnabled = false;
        catalog.setScripts({failed, plain, running, off});
    }
    // The wait lets pending painting reach the screen first; an empty result means that no picture
    // was saved.
    static void shoot(const QString& name) {
        Polling::runFor(300);
        EXPECT_FALSE(PrivateXServer::current()->screenshot(name).isEmpty());
    }

    FakeScriptCatalog catalog;
};

TEST_F(ScriptingWindowsX11GuiTest, ThePageWithRunningErrorAndEventRows) {
    FakeScriptCatalog none;
    // The same page with the four scripts and with none, the second showing the empty state. The
    // strings name the pictures.
    const std::pair<ScriptCatalog*, QString> pages[] = {{&catalog, "scripts-page"}, {&none, "scripts-page-empty"}};
    for (const auto& [scripts, name] : pages) {
        // Made inside the loop, so the first page is gone before the second is shown in the same
        // place.
        ScriptsView page(scripts);
        page.setWindowTitle("Scripts");
        page.setGeometry(40, 40, 720, 420);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        shoot(name);
    }
}

TEST_F(ScriptingWindowsX11GuiTest, TheOpenScriptsMenu) {
    QUndoStack undo;
    AppMenus::Commands commands;
    commands.scripts = &catalog;
    AppMenus menus(commands, nullptr, &undo);
    QMainWindow window;
    window.setWindowTitle("Velmora");
    menus.install(&window);
    window.setGeometry(40, 40, 720, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu* scripts = nullptr;
    for (QAction* action : window.menuBar()->actions()) {
        // The action's text includes the mnemonic ampersand, so the comparison must too. Making
        // the action active in the menu bar is what opens its menu.
        if (action->text() == "&Scripts") {
            scripts = action->menu();
            window.menuBar()->setActiveAction(action);
        }
    }
    ASSERT_TRUE(scripts);
    ASSERT_TRUE(Polling::until([&] { return scripts->isVisible(); }, 2000));
    shoot("scripts-menu");
    // Closes the popup before the window and the menus that own it are destroyed.
    scripts->hide();
}

TEST_F(ScriptingWindowsX11GuiTest, TheConsoleWithALineOfEachLevel) {
    for (AppAppearance::ColorScheme scheme : {AppAppearance::ColorScheme::light, AppAppearance::ColorScheme::dark}) {
        // Set before the window is built, so that its text colours and marks are made from this
        // scheme's palette.
        QApplication::setPalette(AppAppearance::palette(scheme));
        ScriptConsoleManager console;
        console.log("Loaded 1,204 tracks", "Genre Totals", ConsoleLevel::log);
        console.log("Jazz: 41:07:12", "Genre Totals", ConsoleLevel::log);
        console.log("<b>markup</b> stays as written & so does this", "A script with a very long name",
                    ConsoleLevel::log);
        console.log("No artwork for \"Blue Train\"", "Now Playing Logger", ConsoleLevel::warn);
        console.log("Event handler error: boom", "Broken Script", ConsoleLevel::error);
        // Repeated to be sure of wrapping, while the next message has a line break of its own. The
        // picture then shows both kinds of multi-line entry.
        console.log(QString("A long message that wraps over more than one line inside the message column "
                            "while the time and the name keep their widths. ")
                        .repeated(2),
                    "Genre Totals", ConsoleLevel::log);
        console.log("Error: Interrupted\nat line 3", "Broken Script", ConsoleLevel::error);
        // Built after the messages were logged, so the window must also show entries that were
        // there before it.
        ScriptConsoleWindowManager manager(console);
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.window()));
        shoot(scheme == AppAppearance::ColorScheme::light ? "script-console" : "script-console-dark");
    }
}

} // namespace
