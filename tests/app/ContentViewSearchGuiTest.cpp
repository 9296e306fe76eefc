/*
 * Drives the search of a real main window with simulated keys and clicks, then checks the pop-up,
 * the results page, the keyboard focus, the navigation path and the player. The fixture puts three
 * tracks in a library, builds a scanner and a window over it, and leaves the focus in the search
 * field. The view's search text follows each key at once, but results come later, so tests wait
 * for them before they look up rows. Albums and artists are inserted straight into the database
 * before the search that should find them is typed. The window has to be active throughout,
 * because key presses and focus checks depend on it.
 */
#include "app/ContentView.h"

#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "library/MediaScannerManager.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchDropdownRow.h"
#include "playlists/views/SearchDropdownView.h"
#include "playlists/views/SearchResultsView.h"
#include "playlists/views/SearchTrackRow.h"
#include "support/PlayerManagerFixture.h"
#include "ui/SearchTextField.h"
#include "ui/TileGridView.h"

#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// A main window on its main layout over the fixture's library, player and queue.
class ContentViewSearchGuiTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        // Two of the three titles contain "blue" and one contains "red", which is where the
        // expected row counts come from. This track is kept so that a test can compare its id with
        // the one playing.
        blue = addTrack("blue moon");
        addTrack("blues again");
        addTrack("red sky");
        library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                            {dir.filePath("music")});
        MediaScannerManager::Options options;
        // The scanner is kept passive: a backup request does nothing, each volume gets the
        // definite answer false rather than an empty optional, and no scan starts at creation. The
        // library then holds just what the tests insert.
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        AppServices services;
        services.database = &library.db();
        services.preferences = &preferences;
        services.player = &player();
        services.queue = &queue;
        // The lambda reads the member when it is called, so the scanner has to exist before the
        // window first asks and must outlive the window.
        services.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        window = std::make_unique<MainWindow>(services);
        window->resize(1100, 700);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Without an active window QApplication::focusWidget() is null and the focus checks mean
        // nothing. A failed assertion in SetUp makes GoogleTest skip the test body, so view and
        // field are not used while null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = window->contentView();
        ASSERT_EQ(view->face(), ContentView::Face::mainLayout);
        field = view->mainLayout()->searchField();
        field->setFocus();
    }
    void TearDown() override {
        // The window goes first because it was given pointers to the database, player, queue and
        // scanner. Running scans are then waited for while the database they use is still there,
        // before the base fixture takes its part down.
        window.reset();
        scanner->waitForScans();
        PlayerManagerFixture::TearDown();
    }
    // isVisible() also needs the parents to be shown, so this is true only in a window on screen.
    bool popUpShown() const { return view->searchDropdown()->isVisible(); }
    bool waitForResults() {
        // True as soon as any section has a result, false after ten seconds. Results left from an
        // earlier text would satisfy it too, so tests that need one section or an exact count wait
        // for that instead.
        return QTest::qWaitFor([&] { return !view->searchManager().searchResults().isEmpty(); }, 10000);
    }
    void key(QChar c) {
        // The key goes to whichever widget has the focus, not blindly to the field, so a pop-up
        // that took the focus would be noticed. The assertion leaves only this helper; the calling
        // test goes on.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field);
        if (c == QLatin1Char('\b')) {
            QTest::keyClick(focused, Qt::Key_Backspace);
        } else {
            // toLatin1() gives 0 for a character outside Latin-1, so the strings passed in have to
            // stay within it.
            QTest::keyClick(focused, c.toLatin1());
        }
    }

    // Tab from where the focus is until `reached` holds for the focused widget, at most 60 times.
    QWidget* tabUntil(const std::function<bool(QWidget*)>& reached, Qt::KeyboardModifiers modifiers = {}) {
        // Tab is pressed before the first look, so the widget that starts with the focus is not
        // accepted unless the tabbing comes round to it again. The limit ends the search with null
        // when nothing matches.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QWidget* focused = QApplication::focusWidget();
            if (focused && reached(focused)) {
                return focused;
            }
        }
        return nullptr;
    }

    // Declared before the window, so that plain destruction of the members also destroys the
    // window first.
    std::unique_ptr<MediaScannerManager> scanner;
    std::unique_ptr<MainWindow> window;
    // Both pointers are borrowed from the window and dangle once TearDown has reset it.
    ContentView* view = nullptr;
    SearchTextField* field = nullptr;
    Track blue;
};

} // namespace

TEST_F(ContentViewSearchGuiTest, TypingGoesOnInTheFieldWhileThePopUpComesAndGoes) {
    // Twenty characters and ten deletions, with pauses long enough for results to come, and a text deleted to
    // nothing.
    const QString keys = QStringLiteral("blu\b\b\bred sky\b\b\b\b\b\b\bmoon blues");
    // A model of the text, updated alongside the keys. Field and view are compared with it after
    // each key, so neither may lag behind.
    QString expected;
    int typed = 0;
    for (QChar c : keys) {
        key(c);
        if (c == QLatin1Char('\b')) {
            expected.chop(1);
        } else {
            expected += c;
            ++typed;
        }
        EXPECT_EQ(field->text(), expected);
        EXPECT_EQ(view->searchText(), expected);
        EXPECT_EQ(popUpShown(), !expected.isEmpty()) << expected.toStdString();
        // Only added characters count, deletions do not. The waits therefore fall at 4, 8, 12, 16
        // and 20, when the text is "r", "red s", "mo", "moon b" and "moon blues".
        if (typed % 4 == 0) {
            // Longer than the debounce delay, so a pending search gets its chance to run before
            // the focus is checked.
            QTest::qWait(SearchManager::debounceMilliseconds + 100);
            EXPECT_EQ(QApplication::focusWidget(), field) << "results arriving take no focus";
        }
    }
    EXPECT_EQ(typed, 20);
    EXPECT_EQ(field->text(), "moon blues");
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(view->searchDropdown()->isWindow());
    // Qt::Popup includes the Qt::Window bit, so a zero result rules out any kind of window. A real
    // Qt popup would take the keyboard from the field.
    EXPECT_FALSE(view->searchDropdown()->windowFlags() & Qt::Popup);
}

TEST_F(ContentViewSearchGuiTest, ThePopUpHangsUnderTheFieldInTheSplitViewCorner) {
    QTest::keyClicks(field, "b");
    ASSERT_TRUE(popUpShown()) << "at once, before the results";
    const QRect split = view->mainLayout()->splitter()->geometry();
    const QRect popUp = view->searchDropdown()->geometry();
    // QRect::right() is left + width - 1 on both sides, so the difference is exactly the 16 pixel
    // gap.
    EXPECT_EQ(popUp.right(), split.right() - 16);
    EXPECT_EQ(popUp.top(), split.top() + 4);
    window->resize(1300, 700);
    // Pending layout events have to be handled before the new geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(view->searchDropdown()->geometry().right(),
              view->mainLayout()->splitter()->geometry().right() - 16);

    // Blanks: shown, with nothing found.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(popUpShown());
    QTest::keyClicks(field, "  ");
    EXPECT_TRUE(popUpShown());
    EXPECT_EQ(view->searchDropdown()->display(), SearchDropdownView::Display::noResults);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(popUpShown());
    // Escape empties the text as well as hiding the pop-up, unlike a click on the background,
    // which keeps the text.
    EXPECT_EQ(view->searchText(), "");
}

TEST_F(ContentViewSearchGuiTest, PickingATrackPlaysItAndClearsTheSearch) {
    QTest::keyClicks(field, "blue moon");
    ASSERT_TRUE(waitForResults());
    QList<SearchDropdownRow*> rows = view->searchDropdown()->findChildren<SearchDropdownRow*>("trackRow");
    // The full title leaves one track of the three. This is an assertion because the next step
    // indexes the list.
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    settle();
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, blue.id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(view->searchText(), "");
    EXPECT_FALSE(popUpShown());
    EXPECT_FALSE(view->showSearchDropdown());
}

TEST_F(ContentViewSearchGuiTest, PickingAnAlbumPushesItOverThePagesShown) {
    // This artist has no row in the database; it only serves as a path entry that is already there
    // when the album is picked.
    Artist nina;
    nina.id = 99;
    nina.name = "Nina";
    view->push(nina);
    library.db().execute("INSERT INTO albums (title, title_sort, track_count, date_added) VALUES "
                         "('Blue Train', 'blue train', 0, 0)");
    QTest::keyClicks(field, "blue");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !view->searchManager().searchResults().albums.isEmpty(); }, 10000));
    QTest::mouseClick(view->searchDropdown()->findChildren<SearchDropdownRow*>("albumRow").at(0),
                      Qt::LeftButton);
    // Two entries mean that the album went on top of the artist instead of replacing it.
    ASSERT_EQ(view->navigationPath().values().size(), 2);
    EXPECT_TRUE(std::holds_alternative<Artist>(view->navigationPath().values()[0]));
    // Asserted, since std::get throws when the variant holds another type.
    ASSERT_TRUE(std::holds_alternative<Album>(view->navigationPath().values()[1]));
    EXPECT_EQ(std::get<Album>(view->navigationPath().values()[1]).title, "Blue Train");
    EXPECT_EQ(view->searchText(), "");
    EXPECT_FALSE(popUpShown());
}

TEST_F(ContentViewSearchGuiTest, AClickNoControlTakesClosesThePopUpAndKeepsTheText) {
    QTest::keyClicks(field, "red");
    ASSERT_TRUE(popUpShown());
    // The back button of the toolbar is outside the split view; a page's bare background is inside.
    QWidget* page = view->mainLayout()->detailColumn()->routedPage();
    QTest::mouseClick(view->mainLayout()->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(popUpShown());
    // The point is five pixels in from the left and bottom edges of the page, away from its
    // controls.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, page->height() - 5));
    EXPECT_FALSE(popUpShown());
    EXPECT_EQ(view->searchText(), "red");
    EXPECT_EQ(field->text(), "red");
}

TEST_F(ContentViewSearchGuiTest, ReturnShowsTheResultsPageWithTheSearch) {
    QTest::keyClicks(field, "blue");
    // No row is selected, so Return opens the results page instead of picking something. It is
    // pressed without waiting, so the page has to fill in when the results arrive.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(popUpShown());
    auto* page = qobject_cast<SearchResultsView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForResults());
    EXPECT_EQ(page->state(), SearchResultsView::State::results);
    EXPECT_EQ(page->findChildren<QWidget*>("searchTrackRow").size(), 2);
    EXPECT_EQ(field->text(), "blue");
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(ContentViewSearchGuiTest, DownAndUpSelectPopUpRowsAndReturnPlaysTheSelectedTrack) {
    QTest::keyClicks(field, "blue");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->searchManager().searchResults().tracks.size() == 2; }, 30000));
    SearchDropdownView* popUp = view->searchDropdown();
    // A second wait, because the manager having results does not yet mean that the pop-up displays
    // them; the rows are looked up only after both.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return popUp->display() == SearchDropdownView::Display::results; }, 30000));
    const QList<SearchDropdownRow*> rows = popUp->findChildren<SearchDropdownRow*>("trackRow");
    ASSERT_EQ(rows.size(), 2);

    // From nothing, Down takes the first row and Up the last; past either end the selection goes.
    struct Step {
        Qt::Key key;
        SearchDropdownRow* selected;
    };
    // The first six steps go off each end once and come back to nothing. The last two select the
    // second row again, which is the one Return has to play.
    const Step steps[] = {{Qt::Key_Down, rows[0]}, {Qt::Key_Down, rows[1]}, {Qt::Key_Down, nullptr},
                          {Qt::Key_Up, rows[1]},   {Qt::Key_Up, rows[0]},   {Qt::Key_Up, nullptr},
                          {Qt::Key_Down, rows[0]}, {Qt::Key_Down, rows[1]}};
    for (const Step& step : steps) {
        QTest::keyClick(field, step.key);
        EXPECT_EQ(popUp->selectedRow(), step.selected);
        // Each row is asked for its own state, so a row left highlighted after the selection moved
        // on is caught. With a null step none may be selected.
        for (SearchDropdownRow* row : rows) {
            EXPECT_EQ(row->isSelected(), row == step.selected) << "one row is drawn selected";
        }
        EXPECT_EQ(QApplication::focusWidget(), field) << "the field keeps the keyboard";
        EXPECT_EQ(field->text(), "blue");
    }
    // Read before Return, because picking the row closes the pop-up and clears the search.
    const QString picked = rows[1]->accessibleName();
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(QStringLiteral("Track: ") + player().currentTrack()->title, picked);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(view->searchText(), "");
    EXPECT_FALSE(popUpShown());
    EXPECT_EQ(qobject_cast<SearchResultsView*>(view->mainLayout()->detailColumn()->topPage()), nullptr)
        << "a picked row does not also open the results page";
}

TEST_F(ContentViewSearchGuiTest, ReturnOnASelectedAlbumRowOpensTheAlbum) {
    library.db().execute("INSERT INTO albums (title, title_sort, track_count, date_added) VALUES "
                         "('Blue Train', 'blue train', 0, 0)");
    QTest::keyClicks(field, "blue");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Both are needed: the display may already show results while the album the third Down
            // should reach is not among them.
            return view->searchDropdown()->display() == SearchDropdownView::Display::results &&
                   !view->searchManager().searchResults().albums.isEmpty();
        },
        30000));
    // Two tracks, then the album.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(field, Qt::Key_Down);
    }
    ASSERT_NE(view->searchDropdown()->selectedRow(), nullptr);
    EXPECT_EQ(view->searchDropdown()->selectedRow()->objectName(), "albumRow");
    QTest::keyClick(field, Qt::Key_Return);
    // The path started empty, so the album is its only entry.
    ASSERT_EQ(view->navigationPath().values().size(), 1);
    ASSERT_TRUE(std::holds_alternative<Album>(view->navigationPath().values()[0]));
    EXPECT_EQ(std::get<Album>(view->navigationPath().values()[0]).title, "Blue Train");
    EXPECT_FALSE(popUpShown());
}

TEST_F(ContentViewSearchGuiTest, EverySectionOfTheResultsPageIsATabStopThatTheArrowsWalk) {
    library.db().execute("INSERT INTO albums (title, title_sort, track_count, date_added) VALUES "
                         "('Blue Train', 'blue train', 0, 0)");
    library.db().execute("INSERT INTO artists (name, name_sort) VALUES ('Blue Note', 'blue note'), "
                         "('Bluebird', 'bluebird')");
    QTest::keyClicks(field, "blue");
    QTest::keyClick(field, Qt::Key_Return);
    auto* page = qobject_cast<SearchResultsView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_NE(page, nullptr);
    // Rows and grids are looked up only once the page shows results, since the pointers are used
    // through the rest of the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state() == SearchResultsView::State::results; }, 30000));
    const QList<SearchTrackRow*> rows = page->findChildren<SearchTrackRow*>();
    ASSERT_EQ(rows.size(), 2);
    auto* albums = page->findChild<TileGridView*>("albumGrid");
    ASSERT_NE(albums, nullptr);
    auto* artists = page->findChild<TileGridView*>("artistGrid");
    ASSERT_NE(artists, nullptr);

    // Tab reaches the first track, and from there the next stop is the albums, not the second track.
    QWidget* first = tabUntil([&](QWidget* w) { return page->isAncestorOf(w); });
    ASSERT_EQ(first, rows[0]) << "the page's first stop is its Tracks";
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    QTest::keyClick(rows[1], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]) << "the last row stays";
    QTest::keyClick(rows[1], Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    QTest::keyClick(rows[0], Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    QTest::keyClick(rows[1], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), albums);
    QTest::keyClick(albums, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]) << "Shift+Tab comes back to the row last walked to";

    // A copy taken from the row itself, so the test does not depend on which of the two tracks is
    // listed second.
    const Track expected = rows[1]->track();
    QTest::keyClick(rows[1], Qt::Key_Return);
    settle();
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, expected.id);

    // The artists are the stop after the albums; their arrows walk the tiles and Return opens one.
    QTest::keyClick(rows[1], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), albums);
    QTest::keyClick(albums, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), artists);
    EXPECT_EQ(artists->currentIndex(), 0);
    QTest::keyClick(artists, Qt::Key_Right);
    // Index 0 is "Blue Note" and index 1 is "Bluebird", so one step right decides which artist
    // Return opens.
    EXPECT_EQ(artists->currentIndex(), 1);
    QTest::keyClick(artists, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->navigationPath().values().size() == 1; }, 30000));
    ASSERT_TRUE(std::holds_alternative<Artist>(view->navigationPath().values()[0]));
    EXPECT_EQ(std::get<Artist>(view->navigationPath().values()[0]).name, "Bluebird");
    // Alt+Left comes back to the results with the keyboard where it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    // The same page object is expected back, not a new one with equal content; the pointers to its
    // grids stay in use below.
    ASSERT_EQ(view->mainLayout()->detailColumn()->topPage(), page);
    EXPECT_EQ(QApplication::focusWidget(), artists);

    // The album grid walks and opens with the keyboard too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), albums);
    EXPECT_EQ(albums->currentIndex(), 0);
    QTest::keyClick(albums, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->navigationPath().values().size() == 1; }, 30000));
    // The size alone would not tell this page from the artist opened earlier, which also made a
    // path of one entry.
    EXPECT_TRUE(std::holds_alternative<Album>(view->navigationPath().values()[0]));
    // The keyboard goes on in the album's page; the sidebar did not take it (and choose Home).
    EXPECT_EQ(view->selection(), SidebarItem(SidebarItem::Kind::search));
    QWidget* top = view->mainLayout()->detailColumn()->topPage();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The focus may be on the page itself or on any widget inside it.
    EXPECT_TRUE(top == QApplication::focusWidget() || top->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ContentViewSearchGuiTest, TabbingOutOfTheFieldClosesThePopUpOverTheResultsPage) {
    QTest::keyClicks(field, "blu");
    QTest::keyClick(field, Qt::Key_Return);
    auto* page = qobject_cast<SearchResultsView*>(view->mainLayout()->detailColumn()->topPage());
    ASSERT_NE(page, nullptr);
    // Typing on over the results page brings the pop-up back, as any change of the text does.
    QTest::keyClick(field, 'e');
    ASSERT_TRUE(popUpShown());
    // The rows have to exist before tabbing starts, as they are the stops that tabUntil looks for
    // inside the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChildren<SearchTrackRow*>().size() == 2; }, 30000));

    QWidget* row = tabUntil([&](QWidget* w) { return page->isAncestorOf(w); });
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(popUpShown()) << "the pop-up does not hang over the list that has the keyboard";
    EXPECT_EQ(view->searchText(), "blue");

    // Back in the field the pop-up stays closed until the text changes or Ctrl+F asks for it.
    field->setFocus(Qt::BacktabFocusReason);
    EXPECT_FALSE(popUpShown());
    // End drops any selection that the focus change made and puts the cursor last, so Backspace
    // removes one character and "blue" becomes "blu".
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(view->searchText(), "blu");
    EXPECT_TRUE(popUpShown());
}
