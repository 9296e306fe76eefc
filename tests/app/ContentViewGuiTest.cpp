/*
 * Tests the main window's content: which face it shows, which page the selection leads to, how
 * pages are pushed and popped, and how the side panel, sidebar and search field follow the
 * window's state. Most tests start from mainLayoutWindow, which gives the library a folder so that
 * the window opens on its main layout; the others begin on the placeholder. State is changed
 * through the view, the notification centre, the database or simulated input, and then read back
 * from the widgets. Changes that pass through the scanner or the database queue are polled for,
 * while the others are checked straight away.
 */
#include "ModelValues.h"
#include "WindowFixture.h"

#include "app/DetailColumn.h"
#include "app/EmptyMusicLibraryView.h"
#include "app/MainLayout.h"
#include "app/PlaceholderPage.h"
#include "app/SidePanel.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/SearchTextField.h"
#include "ui/Theme.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

namespace {

using namespace ModelValues;

using Face = ContentView::Face;
using Kind = SidebarItem::Kind;

// Puts a window on its main layout by giving the library a folder first.
std::unique_ptr<MainWindow> mainLayoutWindow(WindowFixture& f) {
    // The row goes in before the window exists, so the window's first check already finds a folder
    // and no notice has to be posted.
    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                          {f.dir.filePath("music")});
    auto window = f.window();
    EXPECT_EQ(window->contentView()->face(), Face::mainLayout);
    return window;
}

// Both events are sent whatever the first one's answer was, and the result is true just when the
// target accepted the two of them.
bool drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return enter.isAccepted() && dropped.isAccepted();
}

// The page the selection leads to, which stays in place underneath while other pages are pushed
// over it.
QString routedName(ContentView* view) {
    return view->mainLayout()->detailColumn()->routedPage()->objectName();
}

// The page the user sees: the last one pushed, or the selection's own page when nothing is pushed.
QString topName(ContentView* view) {
    return view->mainLayout()->detailColumn()->topPage()->objectName();
}

} // namespace

TEST(ContentViewGuiTest, TheFaceFollowsTheLibraryFolders) {
    WindowFixture f;
    auto window = f.window();
    ContentView* view = window->contentView();
    EXPECT_EQ(view->face(), Face::placeholder);
    // Compared with a filled optional, so a window that has not checked the library yet would fail
    // here as well.
    EXPECT_EQ(window->isLibraryEmpty(), std::optional<bool>(true));
    EXPECT_EQ(window->windowTitle(), "Velmora");
    EXPECT_EQ(f.scannerUses, 1); // the first show asked, once

    // A new folder's row is given half a second on the placeholder.
    const QString folder = f.musicFolder("music");
    f.scanner->addLibraryPath(folder, false);
    EXPECT_EQ(view->face(), Face::placeholder);
    // The limit of 1.5 seconds leaves room for the half-second delay without letting a much longer
    // one pass.
    EXPECT_TRUE(Polling::until([&] { return view->face() == Face::mainLayout; }, 1500));
    EXPECT_EQ(window->windowTitle(), "Home");

    // The last folder removed: the placeholder at once.
    f.scanner->removeLibraryPath(folder);
    EXPECT_EQ(view->face(), Face::placeholder);
    EXPECT_EQ(window->windowTitle(), "Velmora");

    // A scan's notice is answered without the window waiting behind the database queue, which a scan
    // holds for long stretches (a batch, the search index): the face follows once the queue is free.
    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {folder});
    // The promise keeps a job waiting on the database queue until the test lets it go. If posting
    // the notice blocked on that queue, release.set_value() would come too late: the job would
    // give up after five seconds and store false. With a notice that returns at once, the job sees
    // the release in time and stores true.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldUntilReleased = false;
    f.library.db().dbQueue().async([released, &heldUntilReleased] {
        heldUntilReleased = released.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    });
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    release.set_value();
    // The new face needs an answer from the queue, which can come only after the held job has
    // ended, so the flag has its final value when it is read below.
    EXPECT_TRUE(Polling::until([&] { return view->face() == Face::mainLayout; }, 5000));
    EXPECT_TRUE(heldUntilReleased) << "the notice waited for the database queue";
}

TEST(ContentViewGuiTest, OverAnEmptyLibraryTheMainLayoutWaitsUntilItIsNeeded) {
    WindowFixture f;
    auto window = f.window();
    ContentView* view = window->contentView();
    ASSERT_EQ(view->face(), Face::placeholder);
    // Searched for among the window's children, because asking the view for mainLayout() would
    // build the layout whose absence is being checked.
    EXPECT_EQ(window->findChild<MainLayout*>(), nullptr);

    // What the window is told meanwhile is what the layout shows once it is there.
    view->setSelection(SidebarItem(Kind::albums));
    view->setShowQueue(true);
    // With the placeholder showing, the page title stays empty although a selection has been made;
    // the selection is kept for later.
    EXPECT_EQ(view->pageTitle(), "");
    EXPECT_EQ(window->findChild<MainLayout*>(), nullptr);

    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                          {f.dir.filePath("music")});
    // A row inserted straight into the database announces nothing, so the test posts the notice
    // that makes the window look again.
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    ASSERT_TRUE(Polling::until([&] { return view->face() == Face::mainLayout; }, 5000));
    EXPECT_NE(window->findChild<MainLayout*>(), nullptr);
    EXPECT_EQ(routedName(view), "AlbumsView");
    EXPECT_EQ(window->windowTitle(), "Albums");
    EXPECT_EQ(view->mainLayout()->sidePanel()->content(), SidePanel::Content::queue);
    EXPECT_TRUE(view->mainLayout()->isVisible());
}

// A library with folders starts on the main layout without ever making the empty-library page,
// with the state it was given; the page is made when the library empties.
TEST(ContentViewGuiTest, OverALibraryWithFoldersOnlyTheMainLayoutIsBuilt) {
    WindowFixture f;
    // Set before the window is built, since an absent value reads as shown and the side panel
    // would then open with the now-playing content.
    f.preferences.setBool(ContentView::showNowPlayingKey, false);
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    EXPECT_EQ(window->findChild<EmptyMusicLibraryView*>(), nullptr);
    EXPECT_EQ(window->windowTitle(), "Home");
    EXPECT_EQ(routedName(view), "HomeView");
    EXPECT_TRUE(view->mainLayout()->isVisible());
    EXPECT_EQ(view->mainLayout()->sidePanel()->content(), SidePanel::Content::none);

    ASSERT_TRUE(f.library.db().execute("DELETE FROM library_paths"));
    // The rows were deleted behind the window's back, so the check is asked for directly. It takes
    // effect before the call returns, which is why nothing is polled here.
    view->refreshLibraryEmpty();
    EXPECT_EQ(view->face(), Face::placeholder);
    ASSERT_NE(window->findChild<EmptyMusicLibraryView*>(), nullptr);
    EXPECT_TRUE(view->placeholder()->isVisible());
    EXPECT_FALSE(view->mainLayout()->isVisible());
    EXPECT_EQ(window->windowTitle(), "Velmora");
}

// Asking for the main layout before the first check (a menu, a notice) builds it behind the
// placeholder: the window still opens on what the check says.
TEST(ContentViewGuiTest, AMainLayoutAskedForBeforeTheFirstCheckStaysBehindThePlaceholder) {
    WindowFixture f;
    // Built directly and not yet shown, so that the layout can be requested before the check that
    // comes with the first show.
    MainWindow window(f.services());
    ContentView* view = window.contentView();
    MainLayout* layout = view->mainLayout();
    EXPECT_EQ(view->face(), Face::placeholder);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(view->face(), Face::placeholder);
    EXPECT_TRUE(view->placeholder()->isVisible());
    EXPECT_FALSE(layout->isVisible());
    // The early request for the layout did not use the scanner; the one use belongs to the show.
    EXPECT_EQ(f.scannerUses, 1);
}

TEST(ContentViewGuiTest, FoldersDroppedOnThePlaceholderBecomeLibraryFolders) {
    WindowFixture f;
    auto window = f.window();
    ContentView* view = window->contentView();
    const QString folder = f.musicFolder("dropped");
    const QString file = QDir(folder).filePath("tone.flac");

    struct Case {
        const char* what;
        QList<QUrl> urls;
        bool accepted;
    };
    const Case refused[] = {
        {"a file", {QUrl::fromLocalFile(file)}, false},
        {"a web address", {QUrl("https://example.org/music/")}, false},
        {"a folder that is not there", {QUrl::fromLocalFile(f.dir.filePath("gone"))}, false},
        {"no urls", {}, false},
    };
    // The refused drops run against the same placeholder one after another, and the empty table
    // afterwards shows that none of them left a folder behind.
    for (const Case& c : refused) {
        EXPECT_EQ(drop(view->placeholder(), c.urls), c.accepted) << c.what;
    }
    EXPECT_EQ(f.count("library_paths"), "0");

    // One folder among the addresses is enough for the drop to be taken, although the same file
    // was refused when it came alone.
    EXPECT_TRUE(drop(view->placeholder(), {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)}));
    EXPECT_EQ(f.library.scalar("SELECT path FROM library_paths"), folder);
    // The track is counted after the scan has finished; the folder's row alone would not prove
    // that its content was read.
    f.scanner->waitForScans();
    EXPECT_TRUE(Polling::until([&] { return view->face() == Face::mainLayout; }));
    EXPECT_EQ(f.count("tracks"), "1"); // scanned
}

TEST(ContentViewGuiTest, EverySelectionShowsItsTitledPage) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    EXPECT_EQ(routedName(view), "HomeView"); // a new window opens on "Home"

    RadioStation jazz;
    jazz.id = "jazz";
    jazz.name = "Jazz Radio";
    struct Case {
        std::optional<SidebarItem> selection;
        QString view;
        QString title;
    };
    // The playlist's name contains markup that has to appear as typed, which is also why the title
    // label must be plain text. Favourites have no page type of their own: they open a playlist
    // page under the title "Liked Songs".
    const Case cases[] = {
        {SidebarItem::playlist(playlist(4, "<b>A</b> & B")), "PlaylistView", "<b>A</b> & B"},
        {SidebarItem::radio(jazz), "RadioStationView", "Jazz Radio"},
        {Kind::home, "HomeView", "Home"},
        {Kind::albums, "AlbumsView", "Albums"},
        {Kind::artists, "ArtistsView", "Artists"},
        {Kind::songs, "SongsView", "Songs"},
        {Kind::favorites, "PlaylistView", "Liked Songs"},
        {Kind::recentlyAdded, "RecentlyAddedView", "Recently Added"},
        {Kind::search, "SearchResultsView", "Search"},
        {Kind::stats, "StatsView", "Statistics"},
        {Kind::folders, "FolderBrowserView", "Folders"},
        {Kind::columnBrowser, "ColumnBrowserView", "Browser"},
        {Kind::recentlyOpened, "RecentlyOpenedView", "Recently Opened"},
        {Kind::scripts, "ScriptsView", "Scripts"},
    };
    for (const Case& c : cases) {
        view->setSelection(c.selection);
        EXPECT_EQ(routedName(view), c.view) << c.title.toStdString();
        EXPECT_EQ(view->mainLayout()->titleLabel()->text(), c.title);
        EXPECT_EQ(view->mainLayout()->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(window->windowTitle(), c.title);
        // A placeholder shows its title; the built pages have headings of their own (or none, as Home).
        if (auto* page = qobject_cast<PlaceholderPage*>(view->mainLayout()->detailColumn()->routedPage())) {
            EXPECT_EQ(page->findChild<QLabel*>("pageTitle")->text(), c.title);
        }
    }

    // Without a selection the routed page is a bare label with a hint. It has no title, so the
    // window falls back to the application's name.
    view->setSelection(std::nullopt);
    auto* text = qobject_cast<QLabel*>(view->mainLayout()->detailColumn()->routedPage());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Select something from the sidebar");
    EXPECT_EQ(text->palette().color(QPalette::WindowText), Theme::secondary(QApplication::palette()));
    // The secondary colour is partly transparent, so this fails if the palette drops the alpha on
    // its way to the label.
    EXPECT_LT(text->palette().color(QPalette::WindowText).alphaF(), 1.0);
    EXPECT_EQ(view->pageTitle(), "");
    EXPECT_EQ(window->windowTitle(), "Velmora");
}

TEST(ContentViewGuiTest, AnotherPlaylistIsANewPageTheSameOneRenamedIsNot) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    DetailColumn* column = view->mainLayout()->detailColumn();
    view->setSelection(SidebarItem::playlist(playlist(1, "A")));
    // A QPointer turns null when its widget is destroyed, which lets the test tell a page that was
    // kept from one that was replaced and deleted.
    QPointer<QWidget> first = column->routedPage();
    view->setSelection(SidebarItem::playlist(playlist(1, "A renamed")));
    // The id decides whether a page is kept: id 1 under a new name keeps the widget and changes
    // its title, while id 2 brings a new widget.
    EXPECT_EQ(column->routedPage(), first.data());
    EXPECT_EQ(view->pageTitle(), "A renamed");
    view->setSelection(SidebarItem::playlist(playlist(2, "B")));
    EXPECT_NE(column->routedPage(), first.data());
    EXPECT_EQ(view->pageTitle(), "B");
    // No event loop runs in the test, so the deferred deletion of the old page has to be delivered
    // by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // the old page and its state are gone
}

TEST(ContentViewGuiTest, PushedPagesNotificationsAndBack) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    view->setSelection(SidebarItem(Kind::albums));
    view->openSearchArtist(artist(1, "Nina"));
    view->openSearchAlbum(album(2, "Blue"));
    EXPECT_EQ(view->navigationPath().size(), 2);
    EXPECT_EQ(topName(view), "AlbumDetailView");
    EXPECT_EQ(window->windowTitle(), "Blue");
    EXPECT_TRUE(view->mainLayout()->backButton()->isVisible());

    // Another type of object changes nothing.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The payload is tested as well as the notice's name: an artist sent as an album and an empty
    // value must both leave the two pushed pages alone.
    center.post(Notifications::navigateToAlbum, QVariant::fromValue(artist(3, "Not an album")));
    center.post(Notifications::navigateToArtist, QVariant());
    EXPECT_EQ(view->navigationPath().size(), 2);

    // A notification push leaves exactly its page, over the selected one, selection untouched.
    center.post(Notifications::navigateToAlbum, QVariant::fromValue(album(9, "Kind of Green")));
    ASSERT_EQ(view->navigationPath().size(), 1);
    EXPECT_EQ(view->pageTitle(), "Kind of Green");
    EXPECT_EQ(view->selection(), SidebarItem(Kind::albums));
    EXPECT_EQ(routedName(view), "AlbumsView");

    // Back pops one: by button, by Alt+Left and by the mouse's back button.
    view->openSearchArtist(artist(5, "Miles"));
    // Pushing the same artist twice adds two entries, so the path grows from the album alone to 3.
    // The three ways back below then take it to 2, 1 and empty.
    view->openSearchArtist(artist(5, "Miles"));
    ASSERT_EQ(view->navigationPath().size(), 3);
    view->mainLayout()->backButton()->click();
    EXPECT_EQ(view->navigationPath().size(), 2);
    // The shortcut needs an active window, and the focus is put in the sidebar to show that
    // Alt+Left works from there too.
    WindowFixture::activate(*window);
    view->mainLayout()->sidebar()->list()->setFocus();
    QTest::keyClick(view->mainLayout()->sidebar()->list(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(view->navigationPath().size(), 1);
    QTest::mousePress(view->mainLayout()->detailColumn()->topPage(), Qt::BackButton);
    EXPECT_TRUE(view->navigationPath().isEmpty());
    EXPECT_EQ(window->windowTitle(), "Albums");
    EXPECT_FALSE(view->mainLayout()->backButton()->isVisible());
}

// The user choosing another page leaves no earlier album page over it.
TEST(ContentViewGuiTest, ChoosingAPageInTheSidebarClearsThePushedPages) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    NotificationCenter::defaultCenter().post(Notifications::navigateToAlbum,
                                             QVariant::fromValue(album(2, "Blue")));
    ASSERT_EQ(topName(view), "AlbumDetailView");
    SidebarList* sidebar = view->mainLayout()->sidebar()->list();
    // Changing the list's current row is how a choice reaches the view: the selection follows it,
    // and the pushed album page must go with the old one.
    sidebar->setCurrentItem(sidebar->rowFor(Kind::songs));
    EXPECT_EQ(view->selection(), SidebarItem(Kind::songs));
    EXPECT_TRUE(view->navigationPath().isEmpty());
    EXPECT_EQ(topName(view), "SongsView");
    EXPECT_EQ(window->windowTitle(), "Songs");

    // The window's selection shows on the sidebar, without being reported back.
    view->setSelection(SidebarItem(Kind::stats));
    EXPECT_EQ(sidebar->currentItem(), sidebar->rowFor(Kind::stats));
}

// Choosing the page already chosen goes back to its root, by click and by Return; a second row or a
// click elsewhere on the list changes nothing more than a choice does.
TEST(ContentViewGuiTest, ChoosingTheCurrentSidebarEntryAgainReturnsToItsRootPage) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    WindowFixture::activate(*window);
    ContentView* view = window->contentView();
    SidebarList* sidebar = view->mainLayout()->sidebar()->list();
    // Clicks the middle of a row on the viewport, the widget that receives a list's mouse events
    // and in whose coordinates visualItemRect answers.
    const auto clickRow = [&](Kind kind) {
        const QRect row = sidebar->visualItemRect(sidebar->rowFor(kind));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, row.center());
    };
    struct Case {
        const char* how;
        std::function<void()> choose;
    };
    const Case cases[] = {
        {"click", [&] { clickRow(Kind::albums); }},
        {"Return", [&] {
             sidebar->setFocus();
             QTest::keyClick(sidebar, Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        // Puts each round on the albums root first, whatever the last one left behind. The album
        // is then pushed without moving the sidebar's current row, so choosing it again changes no
        // row and still has to clear the path.
        clickRow(Kind::albums);
        ASSERT_EQ(view->selection(), SidebarItem(Kind::albums)) << c.how;
        view->openSearchAlbum(album(2, "Blue"));
        ASSERT_EQ(topName(view), "AlbumDetailView") << c.how;
        c.choose();
        EXPECT_TRUE(view->navigationPath().isEmpty()) << c.how;
        EXPECT_EQ(topName(view), "AlbumsView") << c.how;
        EXPECT_EQ(window->windowTitle(), "Albums") << c.how;
    }
    // A click on the root page itself keeps it (the page is not built anew).
    QWidget* root = view->mainLayout()->detailColumn()->routedPage();
    clickRow(Kind::albums);
    EXPECT_EQ(view->mainLayout()->detailColumn()->routedPage(), root);
}

// The keyboard entering the sidebar while the selection has no row of its own (the results page)
// puts the cursor on a row without leaving the page.
TEST(ContentViewGuiTest, TabbingIntoTheSidebarOpensNoPage) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    WindowFixture::activate(*window);
    ContentView* view = window->contentView();
    view->setSelection(SidebarItem(Kind::search));
    SidebarList* sidebar = view->mainLayout()->sidebar()->list();
    // The test rests on this: with a current row already set, focus would have nothing to pick and
    // the check below would prove little.
    ASSERT_EQ(sidebar->currentItem(), nullptr);
    // The reason is given as Tab because the list must place its cursor as it does for keyboard
    // entry, without treating that as a choice.
    sidebar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(sidebar->hasFocus());
    EXPECT_EQ(view->selection(), SidebarItem(Kind::search));
    QTest::keyClick(sidebar, Qt::Key_Return);
    EXPECT_NE(view->selection(), SidebarItem(Kind::search)) << "Return chooses the row the cursor is on";
}

TEST(ContentViewGuiTest, TheSidePanelFollowsBothFlags) {
    using Content = SidePanel::Content;
    struct Case {
        bool queue;
        bool nowPlaying;
        Content content;
    };
    const Case cases[] = {
        {false, false, Content::none},
        {true, false, Content::queue},
        {false, true, Content::nowPlaying},
        {true, true, Content::queue},
    };
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    SidePanel* panel = view->mainLayout()->sidePanel();
    // The flags carry over from one case to the next, so both are set each time. When both are on
    // the queue wins, as the last case shows.
    for (const Case& c : cases) {
        view->setShowQueue(c.queue);
        view->setShowNowPlaying(c.nowPlaying);
        EXPECT_EQ(panel->content(), c.content) << c.queue << c.nowPlaying;
        // With no content the panel itself has to disappear, not just stand empty beside the page.
        EXPECT_EQ(panel->isVisible(), c.content != Content::none) << c.queue << c.nowPlaying;
        if (c.content != Content::none) {
            EXPECT_EQ(panel->contentWidget()->objectName(),
                      c.content == Content::queue ? "QueueView" : "NowPlayingView");
            EXPECT_EQ(panel->contentWidget()->width(), SidePanel::panelWidth);
        }
    }
    // Both on, then the queue off: the now-playing panel takes its place.
    view->setShowQueue(false);
    EXPECT_EQ(panel->content(), Content::nowPlaying);
}

TEST(ContentViewGuiTest, TheNowPlayingFlagIsStoredAndReadByTheNextWindow) {
    WindowFixture f;
    {
        // The inner block destroys the first window before the file is written and read again, so
        // the second one cannot take the value from it.
        auto first = f.window();
        EXPECT_TRUE(first->contentView()->showNowPlaying()); // absent reads as shown
        EXPECT_FALSE(first->contentView()->showQueue());
        first->contentView()->setShowNowPlaying(false);
    }
    // Writes the stored flag to disk now; the second Preferences object reads the same file and
    // shares no memory with the first.
    ASSERT_TRUE(f.preferences.flush());
    Preferences reread(f.preferences.filePath(), 0.0);
    AppServices services = f.services();
    services.preferences = &reread;
    MainWindow second(services);
    EXPECT_FALSE(second.contentView()->showNowPlaying());
    EXPECT_FALSE(second.contentView()->showQueue()); // never stored
}

TEST(ContentViewGuiTest, ToggleQueueActsInTheActiveWindowOnly) {
    WindowFixture f;
    auto first = mainLayoutWindow(f);
    // Both windows use the one library, so the folder added for the first puts this one on the
    // main layout too.
    auto second = f.window();
    WindowFixture::activate(*second);
    NotificationCenter::defaultCenter().post(Notifications::toggleQueue);
    EXPECT_TRUE(second->contentView()->showQueue());
    EXPECT_FALSE(first->contentView()->showQueue());

    WindowFixture::activate(*first);
    // Three toggles starting from off end on, as one would. They also expose a window that answers
    // while inactive: the second one's queue is on, and three toggles would turn it off.
    NotificationCenter::defaultCenter().post(Notifications::toggleQueue);
    NotificationCenter::defaultCenter().post(Notifications::toggleQueue);
    NotificationCenter::defaultCenter().post(Notifications::toggleQueue);
    EXPECT_TRUE(first->contentView()->showQueue());
    EXPECT_TRUE(second->contentView()->showQueue());
    EXPECT_EQ(ContentView::active(), first->contentView());
}

TEST(ContentViewGuiTest, ReturnInTheToolbarFieldOpensTheSearchPage) {
    WindowFixture f;
    auto window = mainLayoutWindow(f);
    ContentView* view = window->contentView();
    WindowFixture::activate(*window);
    SearchTextField* field = view->mainLayout()->searchField();
    EXPECT_EQ(field->width(), MainLayout::searchFieldWidth);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return); // empty: nothing
    EXPECT_EQ(view->selection(), SidebarItem(Kind::home));

    // An artist page is pushed first, so opening the search page also has to clear it; otherwise
    // the top page below would still be the artist's.
    NotificationCenter::defaultCenter().post(Notifications::navigateToArtist,
                                             QVariant::fromValue(artist(1, "Nina")));
    QTest::keyClicks(field, "blue");
    EXPECT_TRUE(view->showSearchDropdown());
    // Return does three things at once: it selects the search page, closes the pop-up and leaves
    // the text in the field.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(view->selection(), SidebarItem(Kind::search));
    EXPECT_FALSE(view->showSearchDropdown());
    EXPECT_EQ(topName(view), "SearchResultsView");
    EXPECT_EQ(field->text(), "blue"); // the text stays

    // Another page closes the pop-up; the text stays.
    QTest::keyClicks(field, "s");
    ASSERT_TRUE(view->showSearchDropdown());
    view->setSelection(SidebarItem(Kind::songs));
    EXPECT_FALSE(view->showSearchDropdown());
    EXPECT_EQ(view->searchText(), "blues");
}
