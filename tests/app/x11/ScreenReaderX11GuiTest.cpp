// The built program as a screen-reader user meets it: its windows read through AT-SPI (the tree
// Orca reads) and driven with the keyboard alone, on a library of nine two-track albums.
#include "RunningProgram.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kAlbums = 9;

class ScreenReaderX11GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningProgram::available({.accessibility = true})) {
            GTEST_SKIP() << "needs Xvfb, dbus-daemon, at-spi2-core, python3-pyatspi with the reader scripts ("
                         << VELMORA_A11Y_TOOLS << "), xdotool, playerctl and the sound server";
        }
        ASSERT_TRUE(run.prepare({.accessibility = true}));
        run.addAlbums(kAlbums, 2, 30);
        run.makeMusicTheLibrary();
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.focusWindow("Home")) << PrivateXServer::current()->windowNames().toStdString();
    }

    ScreenReader::Tree dump(const QString& name) { return run.reader->dump(run.path(name + ".txt")); }
    // The album tiles the reader finds in the Albums grid, once the scan has filled it.
    QStringList albumTiles(int atLeast) {
        QStringList names;
        Polling::until(
            [&] {
                names.clear();
                for (const auto& tile : dump("albums").showingChildren("list", "Albums", "list item")) {
                    names << tile.name;
                }
                return names.size() >= atLeast;
            },
            60000, 500);
        return names;
    }
    void expectEveryControlNamed(const ScreenReader::Tree& tree) {
        EXPECT_GT(tree.namedControls, 10) << tree.file.toStdString();
        EXPECT_EQ(tree.unnamedControls, 0)
            << tree.unnamedList.toStdString() << " in " << tree.file.toStdString();
    }
    // Where the focus is, read from the tree: one press followed on a busy machine.
    bool focusOn(const QString& stop) {
        const bool reached = run.reader->focusBecomes(stop, run.path("focus.txt"));
        if (!reached) {
            ADD_FAILURE() << "focus is not on " << stop.toStdString() << " but on "
                          << dump("focus").focus().join(" | ").toStdString();
        }
        return reached;
    }
    // Tab presses from the search field (Ctrl+F) until the focus reaches `stop`; -1 when it never does.
    int tabsFromSearchTo(const QString& stop) {
        run.keys({"ctrl+f"});
        const QStringList stops = run.reader->walk("Tab", 30);
        const qsizetype at = stops.indexOf(stop);
        return at < 0 ? -1 : int(at) + 1;
    }

    RunningProgram run;
};

} // namespace

TEST_F(ScreenReaderX11GuiTest, EveryControlAndEveryAlbumIsReadByName) {
    const ScreenReader::Tree home = dump("home");
    expectEveryControlNamed(home);
    EXPECT_EQ(home.firstShowingName("frame"), "Home");
    const auto sidebar = home.showingChildren("list", "Sidebar", "list item");
    ASSERT_GE(sidebar.size(), 8);
    EXPECT_EQ(sidebar[0].name, "Home");
    EXPECT_TRUE(sidebar[0].actions.contains("Press"));
    EXPECT_EQ(home.showingChildren("list", "Sidebar", "heading").value(0).name, "Library");

    // The sidebar row's action opens its page, as a click does.
    ASSERT_TRUE(run.reader->press("list item", "^Albums$"));
    ASSERT_TRUE(run.windowShows("Albums"));
    // Without the side panel the grid shows two rows of four.
    ASSERT_TRUE(run.reader->press("push button", "^Hide Now Playing$"));
    const QStringList tiles = albumTiles(8);
    ASSERT_GE(tiles.size(), 8) << tiles.join(", ").toStdString();
    for (int a = 1; a <= 8; ++a) {
        EXPECT_TRUE(tiles.contains(QString("Album %1 by Artist %1").arg(a)))
            << tiles.join(", ").toStdString();
    }
    const ScreenReader::Tree albums = dump("albums");
    expectEveryControlNamed(albums);
    EXPECT_TRUE(albums.hasShowing("heading", "A"));
    EXPECT_FALSE(run.screenshot("screen-reader-albums").isEmpty());

    // A tile's own action opens the album.
    ASSERT_TRUE(run.reader->press("list item", "^Album 2 by Artist 2$", "Press"));
    ASSERT_TRUE(run.windowShows("Album 2"));
    Polling::runFor(1000);
    const ScreenReader::Tree page = dump("album-page");
    expectEveryControlNamed(page);
    const auto cells = page.showingChildren("table", "Tracks", "table cell");
    EXPECT_TRUE(
        std::any_of(cells.begin(), cells.end(), [](const auto& c) { return c.name == "Song 1 of 2"; }));
    EXPECT_FALSE(run.screenshot("screen-reader-album-page").isEmpty());
}

TEST_F(ScreenReaderX11GuiTest, TheKeyboardAloneBrowsesPlaysAndMovesBetweenRegions) {
    // F6 cycles the regions: page, side panel, control bar, sidebar, and round again (the window
    // opens with the focus in the toolbar search, outside the cycle). The walk starts once the reader has
    // seen that first focus: on a busy machine the sidebar's start-up selection was still arriving and
    // was read as the first press's answer.
    ASSERT_TRUE(focusOn("[text] 'Search'"));
    const QStringList regions = run.reader->walk("F6", 5);
    EXPECT_EQ(regions.join(" | "),
              "[filler] 'Home' | [filler] 'Now Playing' | [push button] 'Shuffle off' | [list] 'Sidebar' | "
              "[filler] 'Home'");
    // Ctrl+F and Ctrl+L put the focus in the toolbar search.
    run.keys({"ctrl+f"});
    EXPECT_TRUE(focusOn("[text] 'Search'"));
    run.keys({"F6"});
    EXPECT_TRUE(focusOn("[filler] 'Home'"));
    run.keys({"ctrl+l"});
    EXPECT_TRUE(focusOn("[text] 'Search'"));

    // The sidebar's arrows open Albums; F6 and Tab reach the grid, whose arrows and Return open an album.
    bool inSidebar = false;
    for (int i = 0; i < 4 && !inSidebar; ++i) {
        run.keys({"F6"});
        inSidebar = run.reader->focusBecomes("[list] 'Sidebar'", run.path("focus.txt"), 3000);
    }
    ASSERT_TRUE(inSidebar);
    run.keys({"Down", "Down"});
    EXPECT_TRUE(focusOn("[list item] 'Albums'"));
    ASSERT_TRUE(run.windowShows("Albums"));
    albumTiles(3);
    run.keys({"F6"});
    EXPECT_TRUE(focusOn("[combo box] 'Title (A-Z)'"));
    run.keys({"Tab"});
    EXPECT_TRUE(focusOn("[list] 'Albums'"));
    run.keys({"Right", "Right"});
    EXPECT_TRUE(focusOn("[list item] 'Album 3 by Artist 3'"));
    run.keys({"Return"});
    ASSERT_TRUE(run.windowShows("Album 3"));
    Polling::runFor(1000);

    // Tab enters the track table once and leaves it with the next press, and comes round.
    run.keys({"ctrl+f"});
    const QStringList walk = run.reader->walk("Tab", 30);
    std::printf("album page Tab stops: %s\n", qPrintable(walk.join(" | ")));
    const qsizetype table = walk.indexOf("[table] 'Tracks'");
    ASSERT_GE(table, 0) << walk.join(" | ").toStdString();
    for (qsizetype i = 1; i < walk.size(); ++i) {
        EXPECT_FALSE(walk[i].startsWith("[table") && walk[i - 1].startsWith("[table"))
            << "Tab stayed in the table at stop " << i << ": " << walk.join(" | ").toStdString();
    }
    EXPECT_TRUE(walk.contains("[text] 'Search'")) << walk.join(" | ").toStdString();
    EXPECT_TRUE(walk.contains("[slider] 'Volume slider'")) << walk.join(" | ").toStdString();

    // Arrows move inside the table, Return plays the row.
    const int toTable = tabsFromSearchTo("[table] 'Tracks'");
    ASSERT_GT(toTable, 0);
    run.keys({"ctrl+f"});
    run.keys(QStringList(toTable, "Tab"));
    run.keys({"Down"});
    EXPECT_TRUE(focusOn("[table cell] '2'"));
    run.keys({"Return"});
    EXPECT_TRUE(run.playerctlBecomes({"status"}, "Playing"));
    EXPECT_EQ(run.playerctl({"metadata", "title"}), "Song 2 of 3");
    // Task switchers and the reader's window list name what plays.
    EXPECT_TRUE(run.windowShows("Song 2 of 3 \u2014 Artist 3"))
        << PrivateXServer::current()->windowNames().toStdString();
    // The cell the keyboard left no longer reads as focused: only the search field does.
    run.keys({"ctrl+f"});
    ASSERT_TRUE(focusOn("[text] 'Search'"));
    const QStringList focused = dump("table-left").focus();
    EXPECT_TRUE(focused.filter("[table").isEmpty()) << focused.join(" | ").toStdString();

    // The volume slider moves by its arrows.
    const int toVolume = tabsFromSearchTo("[slider] 'Volume slider'");
    ASSERT_GT(toVolume, 0);
    run.keys({"ctrl+f"});
    run.keys(QStringList(toVolume, "Tab"));
    const double before = run.playerctl({"volume"}).toDouble();
    run.keys({"Down", "Down"});
    EXPECT_TRUE(
        Polling::until([&] { return run.playerctl({"volume"}).toDouble() < before - 0.09; }, 5000, 100))
        << before << " -> " << run.playerctl({"volume"}).toStdString();

    // The control bar's Play/Pause pressed as a reader presses it (the album page has a Play of its own).
    ASSERT_TRUE(run.reader->press("push button", "^Back$"));
    ASSERT_GE(albumTiles(3).size(), 3) << "back on the Albums page";
    // The reader sees the button's new name some time after the state changes: it is pressed once shown.
    const auto buttonShows = [&](const QString& name) {
        return Polling::until([&] { return dump("control-bar").hasShowing("push button", name); }, 30000,
                              250);
    };
    // On a busy machine the album started above can have ended by now (two tracks of 30 s): started
    // again the same way, so that there is something to pause.
    if (run.playerctl({"status"}) != "Playing") {
        ASSERT_TRUE(buttonShows("Play"));
        ASSERT_TRUE(run.reader->press("push button", "^Play$"));
        ASSERT_TRUE(run.playerctlBecomes({"status"}, "Playing"));
    }
    ASSERT_TRUE(buttonShows("Pause")) << run.playerctl({"status"}).toStdString();
    ASSERT_TRUE(run.reader->press("push button", "^Pause$"));
    EXPECT_TRUE(run.playerctlBecomes({"status"}, "Paused"));
    EXPECT_TRUE(run.windowShows("Albums")) << "paused, the window is named after its page again";
    ASSERT_TRUE(buttonShows("Play"));
    ASSERT_TRUE(run.reader->press("push button", "^Play$"));
    EXPECT_TRUE(run.playerctlBecomes({"status"}, "Playing"));
    EXPECT_FALSE(run.screenshot("screen-reader-playing").isEmpty());
}

TEST_F(ScreenReaderX11GuiTest, TheKeyboardAloneSearchesPlaysAResultAndUsesTheSettingsWindow) {
    ASSERT_TRUE(focusOn("[text] 'Search'"));
    // The pop-up: Down selects its first track, Return plays it; the field keeps the focus throughout.
    ASSERT_TRUE(run.reader->setText("^Search$", "Song 1 of 3"));
    ASSERT_TRUE(Polling::until(
        [&] { return dump("pop-up").hasShowing("list item", "Track: Song 1 of 3 by Artist 3"); }, 20000,
        300));
    run.keys({"Down", "Return"});
    EXPECT_TRUE(run.playerctlBecomes({"metadata", "title"}, "Song 1 of 3"));
    EXPECT_TRUE(focusOn("[text] 'Search'"));

    // The results page: Return opens it, Tab reaches its Tracks as one stop, Down and Return play the next.
    ASSERT_TRUE(run.reader->setText("^Search$", "Song 2 of"));
    run.keys({"Return"});
    // A track plays, so the window is named after it rather than the page: the page shows itself.
    ASSERT_TRUE(Polling::until([&] { return dump("results").hasShowing("list", "Tracks"); }, 20000, 300));
    const QString track = "[list item] 'Song 2 of ";
    const QStringList stops = run.reader->walk("Tab", 12);
    const auto isTrack = [&](const QString& stop) { return stop.startsWith(track); };
    const qsizetype first = std::find_if(stops.begin(), stops.end(), isTrack) - stops.begin();
    ASSERT_LT(first, stops.size()) << stops.join(" | ").toStdString();
    EXPECT_FALSE(isTrack(stops.value(first + 1)))
        << "the Tracks are one Tab stop: " << stops.join(" | ").toStdString();
    run.keys({"ctrl+f"});
    ASSERT_TRUE(focusOn("[text] 'Search'"));
    run.reader->walk("Tab", int(first) + 1);
    ASSERT_TRUE(focusOn(stops[first]));
    run.keys({"Down"});
    QString second;
    ASSERT_TRUE(Polling::until(
        [&] {
            const QStringList focus = dump("focus").focus();
            second = focus.value(0);
            return isTrack(second) && second != stops[first];
        },
        20000, 300))
        << second.toStdString();
    EXPECT_FALSE(run.screenshot("screen-reader-search-results").isEmpty());
    // While a track plays, Return puts the result after it in the queue; paused (or once the first
    // song ended), Return plays it at once. Paused here, so the track's length does not matter.
    run.playerctl({"pause"});
    ASSERT_TRUE(Polling::until([&] { return run.playerctl({"status"}) != "Playing"; }, 20000, 100));
    run.keys({"Return"});
    // "[list item] 'Song 2 of 4, Artist 4 • Album 4'" plays "Song 2 of 4".
    const QString title = second.section('\'', 1, 1).section(',', 0, 0);
    EXPECT_TRUE(run.playerctlBecomes({"metadata", "title"}, title)) << title.toStdString();

    // Settings: Ctrl+, opens it with every control named; the look switches live; Escape closes it.
    run.keys({"ctrl+comma"});
    ASSERT_TRUE(run.windowShows("Settings"));
    ASSERT_TRUE(run.focusWindow("Settings"));
    const ScreenReader::Tree settings = dump("settings");
    expectEveryControlNamed(settings);
    QStringList themeNodes;
    for (const auto& node : settings.nodes) {
        if (node.name.startsWith("Theme")) {
            themeNodes << "[" + node.role + "] '" + node.name + "' " + node.actions.join(",");
        }
    }
    // The screen once the main window under the settings has repainted: its sidebar's empty foot
    // (left of the settings window) is dark or light as asked.
    const auto screenOnceRepainted = [&](const QString& name, bool dark) {
        return Polling::until(
            [&] {
                const QImage shot(run.screenshot(name));
                return !shot.isNull() && (qGray(shot.pixel(100, 600)) < 128) == dark;
            },
            20000, 300);
    };
    ASSERT_TRUE(run.reader->press("check box", "^Theme: Dark$", "Toggle"))
        << themeNodes.join(" | ").toStdString();
    EXPECT_TRUE(screenOnceRepainted("screen-reader-settings-dark", true));
    ASSERT_TRUE(run.reader->press("check box", "^Theme: Light$", "Toggle"));
    EXPECT_TRUE(screenOnceRepainted("screen-reader-settings-light", false));
    run.keys({"Escape"});
    EXPECT_TRUE(Polling::until(
        [&] { return !PrivateXServer::current()->windowNames().split('\n').contains("Settings"); }, 20000,
        100));
}

// A reader that counted a node's children before one went asks for the child past its count, and
// the desktop's bridge hands that index to the program unchecked. Every node of both windows is
// asked so, with each settings tab shown once (every tab's scroll area laid out, the hidden ones'
// without their bars).
TEST_F(ScreenReaderX11GuiTest, AChildAskedPastItsParentsCountIsAnsweredWithNone) {
    run.keys({"ctrl+comma"});
    ASSERT_TRUE(run.windowShows("Settings"));
    for (const char* tab : {"General", "Playback", "Library", "About", "General"}) {
        ASSERT_TRUE(run.reader->press("page tab", QStringLiteral("^%1$").arg(tab))) << tab;
    }
    const ClientRun asked =
        run.session->run("/usr/bin/python3", {VELMORA_STALE_INDEX_READER, "velmora"}, 300000);
    EXPECT_EQ(asked.exitCode, 0) << asked.output.toStdString();
    const int nodes = QRegularExpression("asked (\\d+) nodes").match(asked.output).captured(1).toInt();
    EXPECT_GT(nodes, 100) << asked.output.toStdString();
    EXPECT_TRUE(run.program.isRunning()) << "the program survived the reader";
    EXPECT_TRUE(dump("after-stale-reader").hasShowing("page tab", "General"));
}
