// The Scripts menu of the main windows over a script list of the test's own.
#include "app/AppMenus.h"
#include "app/ScriptsMenu.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ScriptConsoleWindowManager.h"
#include "shared/Paths.h"
#include "support/FakeScriptCatalog.h"
#include "support/OpenedUrls.h"
#include "support/Polling.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Titles are compared as written, mnemonic included, so callers pass "&Scripts" and not "Scripts".
// Gives nullptr when no title matches.
QMenu* barMenu(QMainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// The items as the menu shows them: "&" as written, "-" for a separator.
QStringList shown(QMainWindow& window) {
    QStringList items;
    QMenu* menu = barMenu(window, "&Scripts");
    if (!menu) {
        // A missing menu becomes an entry that matches no expected list, so the comparison fails
        // with a readable reason instead of a null pointer being followed.
        return {"no Scripts menu"};
    }
    for (QAction* action : menu->actions()) {
        // Qt derives iconText() from the text with mnemonic marks stripped, so an item whose text
        // is "Rock && Roll" is listed as "Rock & Roll", the way the user sees it.
        items << (action->isSeparator() ? QStringLiteral("-") : action->iconText());
    }
    return items;
}

// Key shortcuts depend on which window is active, so the tests call this before sending keys. It
// returns void because ASSERT_TRUE needs that.
void activate(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The part of the menu that stays whatever the scripts are. When scripts are listed, they and one
// more "-" come before it.
const QStringList fixedItems{"Open Scripts Folder", "-", "Script Console"};

ScriptMetadata disabled(const QString& name) {
    ScriptMetadata script = FakeScriptCatalog::make(name);
    script.isEnabled = false;
    return script;
}

// The event is the fourth argument. One that is set but empty still counts as an event: "Empty
// event" below is expected to stay out of the menu.
ScriptMetadata following(const QString& name, const QString& event) {
    return FakeScriptCatalog::make(name, {}, {}, event);
}

class ScriptsMenuGuiTest : public ::testing::Test {
protected:
    // The commands point into the fixture, and the console callback captures it, so the menus must
    // not outlive the test; each test holds them in a local.
    std::unique_ptr<AppMenus> makeMenus() {
        AppMenus::Commands commands;
        commands.scripts = &catalog;
        commands.toggleScriptConsole = [this] { consoleWindow.toggle(); };
        return std::make_unique<AppMenus>(commands, nullptr, &undo);
    }

    QUndoStack undo;
    FakeScriptCatalog catalog;
    ScriptConsoleManager console;
    // Built from console, so it has to be declared after it; members are destroyed in reverse, and
    // the window goes before the manager it uses.
    ScriptConsoleWindowManager consoleWindow{console};
};

TEST_F(ScriptsMenuGuiTest, OnlyEnabledScriptsWithoutAnEventAreItemsAndTheRestIsFixed) {
    struct Case {
        const char* what;
        QList<ScriptMetadata> scripts;
        QStringList items;
    };
    const Case cases[] = {
        {"none", {}, fixedItems},
        {"only event and disabled scripts",
         {following("On Track", "trackChanged"), following("Empty event", ""), disabled("Off")},
         fixedItems},
        {"a mix, in the list's order",
         {FakeScriptCatalog::make("Zeta"), following("On Track", "trackChanged"), disabled("Off"),
          FakeScriptCatalog::make("Rock & Roll")},
         QStringList{"Zeta", "Rock & Roll", "-"} + fixedItems},
    };
    std::unique_ptr<AppMenus> owned = makeMenus();
    AppMenus& menus = *owned;
    QMainWindow window;
    menus.install(&window);
    // The menus are installed once and the list is swapped under them, so each case also checks
    // that items of the case before are gone.
    for (const Case& c : cases) {
        catalog.setScripts(c.scripts);
        EXPECT_EQ(shown(window), c.items) << c.what;
    }
    // After Playback, and a name's "&" is no mnemonic.
    QStringList bar;
    for (QAction* action : window.menuBar()->actions()) {
        bar << action->text();
    }
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&Playback", "&Scripts"}));
    // The last case's list is still set. Its event and disabled scripts take no place, so index 1
    // is "Rock & Roll", whose "&" is doubled because a single one would mark a mnemonic in Qt.
    EXPECT_EQ(menus.scripts().scriptActions().value(1)->text(), "Rock && Roll");

    // Made before the trigger, so that it is there to record the address the action opens.
    OpenedUrls opened;
    menus.scripts().openFolderAction()->trigger();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(Paths::scriptsDirectory())});

    // Without a catalog the menu has its fixed items only.
    AppMenus bare(AppMenus::Commands{}, nullptr, &undo);
    QMainWindow other;
    bare.install(&other);
    EXPECT_EQ(shown(other), fixedItems);
}

TEST_F(ScriptsMenuGuiTest, ItemsRunTheirScriptAndFollowTheListInEveryWindow) {
    catalog.setScripts({FakeScriptCatalog::make("A"), FakeScriptCatalog::make("B")});
    std::unique_ptr<AppMenus> owned = makeMenus();
    AppMenus& menus = *owned;
    QMainWindow first;
    QMainWindow second;
    menus.install(&first);
    menus.install(&second);
    // The ids are copied now because the list is changed below; toggling and the recorded runs
    // both go by id, not by position.
    const QUuid a = catalog.scripts()[0].id;
    const QUuid b = catalog.scripts()[1].id;
    menus.scripts().scriptActions().value(1)->trigger();
    EXPECT_EQ(catalog.runs, QList<QUuid>{b});

    // Switched off on the page: gone at once, in both windows.
    catalog.toggleScript(a);
    EXPECT_EQ(shown(first), (QStringList{"B", "-"} + fixedItems));
    EXPECT_EQ(shown(second), (QStringList{"B", "-"} + fixedItems));
    // Renamed in its header: listed under the new name after the reload.
    catalog.script(1).name = "B renamed";
    catalog.announce();
    EXPECT_EQ(shown(second), (QStringList{"B renamed", "-"} + fixedItems));

    // An item whose run changes the list (here: switches its own script off) survives its own trigger.
    QAction* item = menus.scripts().scriptActions().value(0);
    // Connected after the menu's own handler, and Qt calls slots in connection order, so the
    // script runs first and is then switched off while its action is still emitting.
    QObject::connect(item, &QAction::triggered, &catalog, [&] { catalog.toggleScript(b); });
    item->trigger();
    EXPECT_EQ(shown(first), fixedItems);
    // The first b is from the trigger at the start of the test, the second from this one.
    EXPECT_EQ(catalog.runs, (QList<QUuid>{b, b}));
    // Objects given to deleteLater() wait for an event loop, which does not run here, so their
    // deletion is forced to show that nothing still uses them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menus.scripts().scriptActions().isEmpty());
}

TEST_F(ScriptsMenuGuiTest, ScriptConsoleTogglesTheWindowWithCtrlShiftJFromAnyWindow) {
    std::unique_ptr<AppMenus> owned = makeMenus();
    AppMenus& menus = *owned;
    QAction* item = menus.scripts().consoleAction();
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    // Application-wide context is what lets the shortcut work while the console window, which has
    // no menu bar installed by this test, is active.
    EXPECT_EQ(item->shortcutContext(), Qt::ApplicationShortcut);
    item->trigger();
    EXPECT_TRUE(consoleWindow.isVisible());
    item->trigger();
    EXPECT_FALSE(consoleWindow.isVisible());

    QMainWindow main;
    menus.install(&main);
    main.show();
    activate(main);
    QTest::keyClick(&main, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Polling::until([&] { return consoleWindow.isVisible(); }, 2000));
    // The second press goes to the console itself, so closing it depends on the shortcut reaching
    // beyond the main window.
    activate(*consoleWindow.window());
    QTest::keyClick(consoleWindow.window(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Polling::until([&] { return !consoleWindow.isVisible(); }, 2000));
}

} // namespace
