// A user's road through scripting on a real X screen, with the real engine, player and folder watch:
// scripts dropped into the Scripts folder appear on the page and in the menu, one is run from the
// menu and prints to the console, and an event script follows the player.
#include "../PlayerWindowFixture.h"

#include "app/MainLayout.h"
#include "app/ScriptsMenu.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "platform/js/ScriptContext.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/ScriptingEngine.h"
#include "scripting/views/ScriptConsoleView.h"
#include "scripting/views/ScriptConsoleWindowManager.h"
#include "scripting/views/ScriptRowView.h"
#include "scripting/views/ScriptsView.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs a real scripting engine inside the player window fixture and checks what a user would see
// of it. SetUp points the engine at a Scripts folder in the fixture's directory and gives the same
// engine to the menus; scriptsWindow later passes it to the window's services, so page, menu and
// console all reflect one state. Dropped files reach them only through the engine's folder watch,
// so the test polls for results. Menu, page and console are checked first, then the player's
// events.
class ScriptsX11GuiTest : public PlayerWindowFixture {
protected:
    void SetUp() override {
        PlayerWindowFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        engine = std::make_unique<ScriptingEngine>(ScriptingEngine::Dependencies{
            player(), library.db(), playlists, effects, console, dir.filePath("Scripts")});
        // The folder is made before the load and the watch that use it. Nothing has been dropped
        // into it yet, which is why the page is expected to open in its empty state.
        engine->createScriptsFolder();
        engine->loadScripts();
        engine->startWatchingScriptsFolder();
        engine->observePlayerNotifications();
        consoleWindow = std::make_unique<ScriptConsoleWindowManager>(console);
        AppMenus::Commands commands;
        commands.player = &player();
        commands.scripts = engine.get();
        // The lambda looks up consoleWindow when the command fires, not now, so the console window
        // must exist for as long as a menu action can be triggered.
        commands.toggleScriptConsole = [this] { consoleWindow->toggle(); };
        menus = std::make_unique<AppMenus>(commands);
    }

    void TearDown() override {
        // Windows go first because their services hold a raw pointer to the engine. The engine
        // goes before the mismatch count is read, so the count also covers its shutdown.
        windows.clear();
        consoleWindow.reset();
        engine.reset();
        EXPECT_EQ(ScriptContext::threadMismatches(), 0);
        PlayerWindowFixture::TearDown();
    }

    // The window stays owned by `windows`; the returned pointer is valid until TearDown clears
    // that list. The exposure check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    MainWindow* scriptsWindow() {
        AppServices s = services();
        s.scripts = engine.get();
        windows.push_back(std::make_unique<MainWindow>(s));
        MainWindow* made = windows.back().get();
        menus->install(made);
        made->resize(1000, 640);
        made->show();
        activate(*made);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made));
        SidebarList* sidebar = made->contentView()->mainLayout()->sidebar()->list();
        const QRect row = sidebar->visualItemRect(sidebar->rowFor(SidebarItem::Kind::scripts));
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, row.center());
        return made;
    }

    // Null until the window has built its Scripts page, so the test waits for it before using the
    // result.
    ScriptsView* page(MainWindow* window) const { return window->findChild<ScriptsView*>(); }

    // The text is flushed when `file` goes out of scope. A failed open ends only this helper, not
    // the calling test.
    void drop(const QString& fileName, const QByteArray& text) {
        QFile file(dir.filePath("Scripts/" + fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QMenu* scriptsMenu(MainWindow* window) const {
        for (QAction* action : window->menuBar()->actions()) {
            if (action->menu() && action->text() == "&Scripts")
                return action->menu();
        }
        return nullptr;
    }

    // Separators are kept as "-", so a position in this list is also the index into the menu's
    // actions.
    static QStringList itemTexts(QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    bool consoleHas(const QString& message) const {
        for (const ConsoleEntry& entry : console.entries()) {
            if (entry.message == message)
                return true;
        }
        return false;
    }

    static void shoot(const QString& name) {
        Polling::runFor(300);
        EXPECT_FALSE(PrivateXServer::current()->screenshot(name).isEmpty());
    }

    // Declaration order matters: playlists is built from undo, and console must outlive the engine
    // and console window made from it.
    UndoRedoManager undo;
    PlaylistManager playlists{library.db(), undo};
    ScriptConsoleManager console;
    std::unique_ptr<ScriptingEngine> engine;
    std::unique_ptr<ScriptConsoleWindowManager> consoleWindow;
};

TEST_F(ScriptsX11GuiTest, DroppedScriptsAreListedRunFromTheMenuAndFollowThePlayer) {
    MainWindow* window = scriptsWindow();
    ASSERT_TRUE(Polling::until([&] { return page(window) != nullptr; }));
    EXPECT_TRUE(page(window)->showsEmptyState());

    drop("hello.js", "// @name Hello\n// @description Says hello in the console\n// @author Ann\n"
                     "console.log('Hello from a script');\n");
    drop("follow.js", "// @name Track Follower\n// @description Prints every track as it starts\n"
                      "// @event trackChanged\n"
                      "velmora.on('trackChanged', function(t) { console.log('Now playing: ' + (t ? t.title : "
                      "'nothing')); });\n");
    drop("broken.js", "// @name Broken\n// @description Does not parse\nthis is not javascript\n");
    // The busy loop lasts 2.5 s, long enough for polling to catch the running state and for a
    // screenshot.
    drop("slow.js", "// @name Slow Start\n// @description Takes its time\n"
                    "var until = Date.now() + 2500; while (Date.now() < until) {}\n");
    // The folder watch reloads two seconds after the last change.
    ASSERT_TRUE(Polling::until([&] { return page(window)->rows().size() == 4; }, 15000));
    ASSERT_TRUE(Polling::until([&] { return consoleHas("Hello from a script"); }, 15000))
        << "an enabled script runs when it is loaded";

    QMenu* menu = scriptsMenu(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemTexts(menu), QStringList({"Broken", "Hello", "Slow Start", "-", "Open Scripts Folder", "-",
                                            "Script Console"}))
        << "the event script is not in the menu";

    // Run the slow script from the menu and catch its row while it runs.
    const qsizetype before = console.entries().size();
    // Index 2 is "Slow Start" in the list checked above; index 1, used further down, is "Hello".
    menu->actions().at(2)->trigger();
    ASSERT_TRUE(Polling::until([&] {
        for (const ScriptMetadata& s : engine->scripts()) {
            if (s.name == "Slow Start")
                return s.status == ScriptStatus::running();
        }
        return false;
    }));
    shoot("scripts-whole-page-running");
    ASSERT_TRUE(Polling::until([&] { return engine->scripts().at(2).status == ScriptStatus::idle(); }, 10000));

    // popup returns at once, where exec would block the test until the menu closed.
    menu->popup(window->mapToGlobal(QPoint(200, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    shoot("scripts-whole-menu-open");
    menu->hide();

    menu->actions().at(1)->trigger();
    // Hello already printed this message when it was loaded, so searching for the text would
    // succeed at once. Growth past `before` shows a new run, since the slow script prints nothing.
    ASSERT_TRUE(Polling::until([&] { return console.entries().size() > before; }, 10000));
    EXPECT_EQ(console.entries().last().message, "Hello from a script");
    EXPECT_EQ(console.entries().last().scriptName, "Hello");

    QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Polling::until([&] { return consoleWindow->isVisible(); }));

    const Track song = addTrack("Blue in Green");
    // Starting the song raises trackChanged, which the follower script turns into the line awaited
    // below.
    playAndSettle(song);
    ASSERT_TRUE(Polling::until([&] { return consoleHas("Now playing: Blue in Green"); }, 10000));
    EXPECT_TRUE(consoleHas("Now playing: Blue in Green"));
    // Starts false, so a script missing from the list fails the check too.
    bool brokenIsError = false;
    for (const ScriptMetadata& s : engine->scripts()) {
        if (s.name == "Broken")
            brokenIsError = s.status.isError() && s.status.message().startsWith("SyntaxError");
    }
    EXPECT_TRUE(brokenIsError);
    shoot("scripts-whole-console");
}

} // namespace
