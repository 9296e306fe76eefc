// The main views as a screen reader reads them (the accessibility tree the AT-SPI bridge exports):
// every control on screen has a name, the grids show their tiles, and the sidebar's and the tiles'
// actions do what a click does.
#include "WholeWindowFixture.h"

#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/SettingsWindowManager.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "app/tables/TrackTableView.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchDropdownView.h"
#include "settings/views/SettingsView.h"
#include "support/AccessibleTree.h"
#include "support/Polling.h"
#include "ui/SearchTextField.h"
#include "ui/TileGridView.h"
#include "views/player/MiniPlayerWindowManager.h"
#include "views/player/PlayerControlBar.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test calls libraryWindow() first. It sets view and layout, which page(), show() and the
// waits dereference and which are null until then.
class ScreenReaderViewsGuiTest : public WholeWindowFixture {
protected:
    // Eight albums of two artists, three tracks each; the first track playing.
    MainWindow* libraryWindow() {
        // The order matters: artists go by index parity, even ones to Mira Solenne and odd ones to
        // Ostin Vale. "Night Tram" (0) and "Blue Hour" (4) are therefore by Mira Solenne, as the
        // names looked up in the tests expect.
        const QStringList albums = {"Night Tram", "Harbour Lights", "Copper Fields", "Glass Rivers",
                                    "Blue Hour",  "Paper Moons",    "Salt Roads",    "Open Windows"};
        for (qsizetype a = 0; a < albums.size(); ++a) {
            const QString artist = a % 2 ? QStringLiteral("Ostin Vale") : QStringLiteral("Mira Solenne");
            for (int t = 1; t <= 3; ++t) {
                // Tracks are appended album by album, so song t of album a sits at index a * 3 + t
                // - 1: "Blue Hour Song 1" is tracks[12].
                tracks << libraryTrack(albums[a] + QStringLiteral(" Song %1").arg(t), albums[a], artist);
            }
        }
        MainWindow* made = openWindow();
        view = made->contentView();
        layout = view->mainLayout();
        // tracks[0] is "Night Tram Song 1" by Mira Solenne, the text the window title is compared
        // with later. The "Pause" names checked in the tests also rely on this track playing.
        playAndSettle(tracks[0]);
        settleViews();
        return made;
    }

    // Asked anew at each use, because navigation puts another page on top; a pointer kept across a
    // page change would belong to the page left behind.
    QWidget* page() const { return layout->detailColumn()->topPage(); }
    // Shows the sidebar item's page and waits until it has drawn its list.
    void show(SidebarItem::Kind kind) {
        view->setSelection(SidebarItem(kind));
        waitForContent();
    }
    // Ends as soon as the top page has either a visible grid with items or a visible table with
    // rows. The outcome is not checked here: if neither appears, the wait runs to its limit and
    // the test goes on to its own expectations.
    void waitForContent() {
        Polling::until(
            [&] {
                for (TileGridView* grid : page()->findChildren<TileGridView*>()) {
                    // Hidden or empty grids are passed over, since one page may hold several and
                    // the first one found need not be the one on screen.
                    if (grid->isVisible() && grid->itemCount() > 0) {
                        return true;
                    }
                }
                // Grids come first; a page without a filled one is judged by its first track
                // table, which may be null and is tested before its model is read.
                const auto* table = page()->findChild<TrackTableView*>();
                return table && table->isVisible() && table->model()->rowCount() > 0;
            },
            5000);
        // Items can be counted before they have been painted, so the event loop runs a little
        // longer once they are there.
        Polling::runFor(50);
    }
    // Uses the same condition as waitForContent(), so after show() of a grid page it finds a grid
    // that could have ended that wait. On a page of tables it gives nullptr, which callers must
    // check.
    TileGridView* shownGrid() const {
        for (TileGridView* grid : page()->findChildren<TileGridView*>()) {
            if (grid->isVisible() && grid->itemCount() > 0) {
                return grid;
            }
        }
        return nullptr;
    }

    QList<Track> tracks;
    ContentView* view = nullptr;
    MainLayout* layout = nullptr;
};

} // namespace

TEST_F(ScreenReaderViewsGuiTest, EveryControlOnScreenHasANameInEachMainView) {
    MainWindow* window = libraryWindow();
    struct Case {
        const char* view;
        SidebarItem::Kind kind;
    };
    for (const Case& c :
         {Case{"Home", SidebarItem::Kind::home}, Case{"Albums", SidebarItem::Kind::albums},
          Case{"Artists", SidebarItem::Kind::artists}, Case{"Songs", SidebarItem::Kind::songs}}) {
        show(c.kind);
        // Compared with an empty list instead of tested for emptiness, so a failure shows the
        // entries found.
        EXPECT_EQ(AccessibleTree::unnamedControls(window), QStringList()) << c.view;
        // Guards the check above: a tree that exposed nothing would have no unnamed controls
        // either.
        EXPECT_GT(AccessibleTree::shownControlCount(window), 20) << c.view;
    }

    // An album page, opened by pressing the album's tile as a screen reader does.
    show(SidebarItem::Kind::albums);
    // Tiles are found by role and full name, "title by artist". The lookup runs while the Albums
    // page is on top, before the press replaces it.
    QAccessibleInterface* tile =
        AccessibleTree::find(window, QAccessible::ListItem, "Blue Hour by Mira Solenne");
    ASSERT_TRUE(tile);
    AccessibleTree::doAction(tile, QAccessibleActionInterface::pressAction());
    // page() is evaluated at each poll, so the wait follows whichever page is on top by then.
    waitForContent();
    EXPECT_EQ(view->pageTitle(), "Blue Hour");
    EXPECT_EQ(window->windowTitle(), "Night Tram Song 1 \u2014 Mira Solenne")
        << "what plays names the window";
    EXPECT_EQ(AccessibleTree::unnamedControls(window), QStringList()) << "album page";

    // The control bar's state is in its names.
    PlayerControlBar* bar = view->controlBar();
    // Each name tells what a press would do next: "Mute" while sound is on, "Unmute" after the
    // click, and "Pause" while the track plays.
    EXPECT_EQ(bar->muteButton()->accessibleName(), "Mute");
    bar->muteButton()->click();
    EXPECT_EQ(bar->muteButton()->accessibleName(), "Unmute");
    // Read through the accessibility interface, not the widget's accessibleName property, because
    // the interface may build a name when that property is empty.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->playPauseButton())->text(QAccessible::Name),
              "Pause");

    // The search pop-up: a list of named results under headings.
    layout->searchField()->setFocus();
    QTest::keyClicks(layout->searchField(), "night");
    SearchDropdownView* dropdown = view->searchDropdown();
    // Being visible is not enough: the pop-up must also have switched to its results display
    // before its rows are read.
    ASSERT_TRUE(Polling::until(
        [&] { return dropdown->isVisible() && dropdown->display() == SearchDropdownView::Display::results; },
        5000));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dropdown);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Descendants are collected, not just direct children, so a row or heading counts however deep
    // it is nested.
    const QList<QAccessibleInterface*> inPopUp = AccessibleTree::descendants(list);
    // The "Album: " prefix tells this row from the songs, whose titles also begin with "Night
    // Tram".
    EXPECT_TRUE(
        AccessibleTree::names(inPopUp, QAccessible::ListItem).contains("Album: Night Tram by Mira Solenne"));
    EXPECT_TRUE(AccessibleTree::names(inPopUp, QAccessible::Heading).contains("Albums"));
    EXPECT_EQ(AccessibleTree::unnamedControls(dropdown), QStringList()) << "search pop-up";
    AccessibleTree::doAction(
        AccessibleTree::find(dropdown, QAccessible::ListItem, "Album: Night Tram by Mira Solenne"),
        QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Polling::until([&] { return view->pageTitle() == "Night Tram"; }, 3000));
}

TEST_F(ScreenReaderViewsGuiTest, TheAlbumGridShowsOneItemPerTileInViewAndSidebarRowsOpenTheirPage) {
    MainWindow* window = libraryWindow();
    show(SidebarItem::Kind::albums);
    TileGridView* grid = shownGrid();
    ASSERT_TRUE(grid);
    // Direct children are enough here: tiles and letter headings both sit right under the grid and
    // are told apart by role below.
    const QList<QAccessibleInterface*> items =
        AccessibleTree::children(QAccessible::queryAccessibleInterface(grid));
    const QStringList tiles = AccessibleTree::names(items, QAccessible::ListItem);
    // The expected number comes from the grid's own visible indices, so the test holds at any
    // window size; tiles scrolled out of view must not be exposed as items.
    EXPECT_EQ(tiles.size(), grid->visibleIndices().size());
    EXPECT_GE(tiles.size(), 2) << "a letter heading and its tile each, at this size";
    for (const QString& name : tiles) {
        EXPECT_TRUE(name.contains(" by ")) << name.toStdString();
    }
    EXPECT_FALSE(AccessibleTree::names(items, QAccessible::Heading).isEmpty()) << "the letter headings";

    // A sidebar row pressed through its action opens its page, as a click does.
    QAccessibleInterface* sidebar = QAccessible::queryAccessibleInterface(layout->sidebar()->list());
    EXPECT_TRUE(
        AccessibleTree::names(AccessibleTree::children(sidebar), QAccessible::Heading).contains("Library"));
    // This interface is kept across the page change and asked again at the end, so the row's
    // selected state is read live from the same object.
    QAccessibleInterface* artists =
        AccessibleTree::find(layout->sidebar()->list(), QAccessible::ListItem, "Artists");
    ASSERT_TRUE(artists);
    AccessibleTree::doAction(artists, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->selection(), SidebarItem(SidebarItem::Kind::artists));
    EXPECT_EQ(view->pageTitle(), "Artists");
    // While a track plays, the title names the track, so playback has to be paused before the
    // page's name can appear there.
    player().pause();
    settle();
    EXPECT_TRUE(Polling::until([&] { return window->windowTitle() == "Artists"; }, 5000))
        << "paused, the window is named after its page";
    EXPECT_TRUE(artists->state().selected);
}

TEST_F(ScreenReaderViewsGuiTest, TheMiniPlayerIsANamedWindowOfNamedControls) {
    // The returned window is not needed, but the call is: it starts the track that makes the mini
    // player's button read "Pause".
    libraryWindow();
    MiniPlayerWindowManager mini(services());
    mini.toggle();
    ASSERT_TRUE(mini.window());
    Polling::runFor(50);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(mini.window());
    EXPECT_EQ(read->role(), QAccessible::Window);
    EXPECT_EQ(read->text(QAccessible::Name), "Mini Player");
    EXPECT_EQ(AccessibleTree::unnamedControls(mini.window()), QStringList());
    const QStringList buttons =
        AccessibleTree::names(AccessibleTree::descendants(mini.window()), QAccessible::Button);
    EXPECT_TRUE(buttons.contains("Previous track"));
    EXPECT_TRUE(buttons.contains("Pause")) << "the name follows the state";
    EXPECT_TRUE(buttons.contains("Next track"));
}

// A reader reading along while pages, settings tabs, search results and a scan change the window:
// after each change every interface kept is asked again (the child past each count too), and none
// reads a widget or a row that has gone.
TEST_F(ScreenReaderViewsGuiTest, AReaderReadingAlongMeetsNothingGoneWhilePagesTabsResultsAndAScanChange) {
    libraryWindow();
    // The count shows that the reader really walked a filled tree; the walk itself is the test,
    // since it touches interfaces kept from earlier rounds.
    const auto readAgain = [](const std::string& after) {
        EXPECT_GT(AccessibleTree::askEveryInterface(), 20) << after;
    };
    using Kind = SidebarItem::Kind;
    // Albums comes first and last, so the walk also covers going back to a page that was left.
    for (const Kind kind : {Kind::albums, Kind::artists, Kind::songs, Kind::home, Kind::albums}) {
        show(kind);
        readAgain("page " + view->pageTitle().toStdString());
    }

    // Declared before the window manager, whose callback captures it by reference, so it outlives
    // the manager.
    SettingsServices settings;
    settings.preferences = &preferences;
    settings.player = &player();
    settings.queue = &queue;
    settings.scanner = windowServices().scanner;
    SettingsWindowManager windows([&] { return settings; });
    windows.show();
    for (const SettingsTab tab :
         {SettingsTab::playback, SettingsTab::library, SettingsTab::about, SettingsTab::general}) {
        windows.settingsView()->selectTab(tab);
        Polling::runFor(20);
        readAgain("settings tab " + std::to_string(int(tab)));
    }

    // The pop-up's rows are made anew at each key.
    layout->searchField()->setFocus();
    // Typed one key at a time with a walk after each, so rows from the previous key's results are
    // asked again after they were replaced.
    for (const char* typed : {"n", "i", "g", "h", "t"}) {
        QTest::keyClicks(layout->searchField(), typed);
        Polling::runFor(30);
        readAgain(std::string("search ") + typed);
    }
    layout->searchField()->clear();

    // A scan redraws the grids and the Library tab's folder rows while the reader reads.
    bool scanned = false;
    // Context object for the connection below. Declared after scanned, it is destroyed first,
    // which disconnects the lambda before the variable it writes to goes out of scope.
    const QObject whileHere;
    // The signal also fires with true when a scan begins, which leaves scanned false; the first
    // false sets it, and the "or" keeps it set if another scan starts.
    QObject::connect(scanner_.get(), &MediaScannerManager::scanningChanged, &whileHere,
                     [&](bool scanning) { scanned = scanned || !scanning; });
    windows.settingsView()->selectTab(SettingsTab::library);
    scanner_->startScan();
    // The condition doubles as the reader: each poll walks the tree while the scan is changing the
    // window, then reports whether it has ended.
    EXPECT_TRUE(Polling::until(
        [&] {
            AccessibleTree::askEveryInterface();
            return scanned;
        },
        30000));
    readAgain("after the scan");
}
