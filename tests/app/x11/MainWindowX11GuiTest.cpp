// The main window on a real X screen, driven with the mouse: a page chosen in the sidebar, an album
// pushed over it, and Back.
#include "../WindowFixture.h"

#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/PrivateXServer.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Each step starts from the state the last one left, so their order matters. The sidebar click
// sets the root page, the posted notification puts an album over it, and Back has to remove the
// album alone.
TEST(MainWindowX11GuiTest, ASidebarPagePushedAlbumAndBackOnScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    WindowFixture f;
    // Inserted before the window is built, so that it opens on the main layout asserted below.
    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                          {f.dir.filePath("music")});
    auto window = f.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ContentView* view = window->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);

    SidebarList* sidebar = view->mainLayout()->sidebar()->list();
    const QRect albums = sidebar->visualItemRect(sidebar->rowFor(SidebarItem::Kind::albums));
    // visualItemRect() answers in viewport coordinates, so the click goes to the viewport, not the
    // list itself.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, albums.center());
    EXPECT_EQ(view->selection(), SidebarItem(SidebarItem::Kind::albums));
    EXPECT_EQ(window->windowTitle(), "Albums");

    Album album;
    album.id = 7;
    album.title = "Kind of Blue";
    // The test inserts no album 7; the title expected next is the one carried in the posted value.
    NotificationCenter::defaultCenter().post(Notifications::navigateToAlbum, QVariant::fromValue(album));
    Polling::runFor(500);
    EXPECT_EQ(window->windowTitle(), "Kind of Blue");
    QToolButton* back = view->mainLayout()->backButton();
    ASSERT_TRUE(back->isVisible());
    EXPECT_FALSE(PrivateXServer::current()->screenshot("main-layout-album-pushed").isEmpty());

    QTest::mouseClick(back, Qt::LeftButton);
    Polling::runFor(500);
    // The path holds only pushed pages: it is empty while Albums, the sidebar's choice, still
    // shows.
    EXPECT_TRUE(view->navigationPath().isEmpty());
    EXPECT_EQ(window->windowTitle(), "Albums");
    EXPECT_EQ(view->mainLayout()->detailColumn()->topPage()->objectName(), "AlbumsView");
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(PrivateXServer::current()->screenshot("main-layout-after-back").isEmpty());
}
