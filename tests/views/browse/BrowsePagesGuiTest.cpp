// The albums and artists pages over a real library file on the offscreen platform: loading,
// reloading, sort pickers, the letter index, the empty state, and their place in the main window.
#include "app/WindowFixture.h"

#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/Polling.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionIndexView.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumDetailView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/browse/AlbumsView.h"
#include "views/browse/ArtistDetailView.h"
#include "views/browse/ArtistsView.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sets only the database in the services, so these pages run without a queue or a player.
class BrowsePagesGuiTest : public ::testing::Test {
protected:
    TestLibrary library;

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        return s;
    }
    void addTrack(const QString& title, const QString& album, const QString& artist) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.album = album;
        m.artist = artist;
        // A failed ASSERT leaves only this helper; the calling test carries on with the track
        // missing.
        ASSERT_NE(library.addTrack(m), 0);
    }
    template <class Page> void showPage(Page& page) {
        page.resize(1000, 700);
        page.show();
        // Qt reports a child of a hidden parent as not visible, so a page has to be shown before
        // the isVisible() checks on its parts mean anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
};

// With no tracks the letter index stays on screen but offers no letters, on the albums page at
// least; it is not hidden as it is for the year order in the next test.
TEST_F(BrowsePagesGuiTest, AnEmptyLibraryShowsTheHintAndAFadedIndex) {
    AlbumsView albums(services());
    showPage(albums);
    EXPECT_TRUE(albums.emptyState()->isVisible());
    EXPECT_EQ(albums.emptyState()->heading(), "No Albums Yet");
    EXPECT_TRUE(albums.sectionIndex()->isVisible());
    EXPECT_TRUE(albums.sectionIndex()->availableLetters().isEmpty());
    EXPECT_EQ(albums.grid()->itemCount(), 0);

    ArtistsView artists(services());
    showPage(artists);
    EXPECT_TRUE(artists.emptyState()->isVisible());
    EXPECT_EQ(artists.emptyState()->heading(), "No Artists Yet");
    EXPECT_TRUE(artists.sectionIndex()->isVisible());
}

TEST_F(BrowsePagesGuiTest, TheAlbumsPageFollowsItsPickerAndReloadsOnLibraryUpdates) {
    // The titles give one section each under K, A and "#". The digits of "10,000 Days" put it
    // under "#", and that section comes before the letters, so this album is the first one
    // displayed.
    addTrack("1", "Kid A", "Radiohead");
    addTrack("2", "Abbey Road", "The Beatles");
    addTrack("3", "10,000 Days", "Tool");
    AlbumsView page(services());
    showPage(page);
    EXPECT_FALSE(page.emptyState()->isVisible());
    QStringList items;
    for (int i = 0; i < page.sortPicker()->count(); ++i) {
        items << page.sortPicker()->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"Title (A-Z)", "Artist (A-Z)", "Year (Newest)", "Recently Added"}));
    EXPECT_EQ(page.sectionIndex()->availableLetters(), (QSet<QString>{"#", "A", "K"}));
    EXPECT_TRUE(page.grid()->gridLayout().hasHeaders());
    EXPECT_EQ(page.displayedAlbums().first().title, "10,000 Days");

    page.sortPicker()->setCurrentIndex(1); // artist
    EXPECT_EQ(page.sortOrder(), AlbumSortOrder::Case::artist);
    // Artists file under B, R and T: "The Beatles" counts as B because its article is skipped, and
    // the T comes from "Tool".
    EXPECT_EQ(page.sectionIndex()->availableLetters(), (QSet<QString>{"B", "R", "T"}));

    addTrack("4", "OK Computer", "Radiohead");
    // The checks follow the post without any wait, so the page has to read again inside the post
    // itself. The fourth album must arrive while the chosen order and the picker stay on artist.
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    EXPECT_EQ(page.allAlbums().size(), 4);
    EXPECT_EQ(page.sortOrder(), AlbumSortOrder::Case::artist);
    EXPECT_EQ(page.sortPicker()->currentIndex(), 1);

    page.sortPicker()->setCurrentIndex(2); // year: no sections, no index, no extra trailing room
    EXPECT_TRUE(page.sections().isEmpty());
    EXPECT_FALSE(page.sectionIndex()->isVisible());
    EXPECT_FALSE(page.grid()->gridLayout().hasHeaders());
    EXPECT_EQ(page.grid()->itemCount(), 4);
}

TEST_F(BrowsePagesGuiTest, ChoosingALetterScrollsItsHeadingToTheTopEveryTime) {
    // 26 letters with four artists each give 104 tiles in 26 sections, which makes the grid long
    // enough for a section in the middle to reach the top of the view.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        for (int i = 0; i < 4; ++i) {
            const QString name = QString(QChar(letter)) + QStringLiteral("rtist %1").arg(i);
            addTrack(name + " song", name + " album", name);
        }
    }
    ArtistsView page(services());
    showPage(page);
    SectionIndexView* index = page.sectionIndex();
    // Counting A as 0, K is 10. Every letter has artists, so the same number serves as the row in
    // the index and as the section in the grid.
    const QPoint k = index->rowCenter(10);
    QTest::mousePress(index, Qt::LeftButton, {}, k);
    QTest::mouseRelease(index, Qt::LeftButton, {}, k);
    // The target is already empty again when the click is over, although the grid may still be
    // moving. That is why the heading's position is polled and not checked once.
    EXPECT_FALSE(page.scrollTarget().has_value());
    EXPECT_TRUE(Polling::until([&] { return page.grid()->headerRect(10).top() == 0; }))
        << "heading at " << page.grid()->headerRect(10).top();

    // Goes back to the A section without animation, so that choosing the same letter a second time
    // has a distance to scroll and the check below cannot pass on the old position.
    page.grid()->scrollToSection(0, false);
    QTest::mousePress(index, Qt::LeftButton, {}, k);
    QTest::mouseRelease(index, Qt::LeftButton, {}, k);
    EXPECT_TRUE(Polling::until([&] { return page.grid()->headerRect(10).top() == 0; }))
        << "heading at " << page.grid()->headerRect(10).top();

    // Z-A keeps the sections and reverses inside them.
    page.sortPicker()->setCurrentIndex(1);
    EXPECT_EQ(page.sections().first().letter, "A");
    // The A section holds "Artist 0" to "Artist 3". Reversed inside the section, "Artist 3" comes
    // first while A itself stays the first section.
    EXPECT_EQ(page.displayedArtists().first().name, "Artist 3");
}

TEST(BrowsePagesWindowGuiTest, TheMainWindowRoutesToThePagesAndATileOpensItsPage) {
    WindowFixture f;
    AudioMetadata m = TestLibrary::metadata("song", "Song");
    m.album = "Blue Train";
    m.artist = "John Coltrane";
    f.library.addTrack(m);
    // The library folder and the track are stored before the window is built, and the check on the
    // face below expects that window to open on the main layout.
    f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                          {f.dir.filePath("music")});
    auto window = f.window();
    window->resize(1100, 800);
    ContentView* view = window->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);

    view->setSelection(SidebarItem(SidebarItem::Kind::albums));
    // qobject_cast gives null for a page of another class, so the assertion after it is the actual
    // check that the sidebar choice led to the right page.
    auto* albums = qobject_cast<AlbumsView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_TRUE(albums);
    ASSERT_TRUE(Polling::until([&] { return albums->grid()->itemCount() == 1; }));
    const QRect tile = albums->grid()->tileRect(0);
    // The tile's rectangle is used in viewport coordinates, so the click goes to the viewport. It
    // lands 4 pixels in from the left edge and 4 up from the bottom, not in the middle of the
    // tile.
    QTest::mouseClick(albums->grid()->viewport(), Qt::LeftButton, {}, tile.bottomLeft() + QPoint(4, -4));
    ASSERT_EQ(view->navigationPath().size(), 1);
    auto* detail = qobject_cast<AlbumDetailView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->album().title, "Blue Train");

    view->setSelection(SidebarItem(SidebarItem::Kind::artists));
    auto* artists = qobject_cast<ArtistsView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_TRUE(artists);
    // The grid may fill after the page has become the top page, so the test waits for the one
    // artist before sending keys; without a tile there would be nothing to open.
    ASSERT_TRUE(Polling::until([&] { return artists->grid()->itemCount() == 1; }));
    // The artist is opened by keyboard where the album was opened by mouse: Home goes to the first
    // tile and Return opens it.
    QTest::keyClick(artists->grid(), Qt::Key_Home);
    QTest::keyClick(artists->grid(), Qt::Key_Return);
    auto* artistPage = qobject_cast<ArtistDetailView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_TRUE(artistPage);
    EXPECT_EQ(window->windowTitle(), "John Coltrane");
    // Its background read uses the test's library, which goes when the test ends.
    EXPECT_TRUE(Polling::until([&] { return artistPage->state() != ArtistDetailView::State::loading; }, 10000));
}

} // namespace
