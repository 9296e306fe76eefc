// A main window driven by the keyboard alone: the Tab order of its regions, F6 between them, the
// search keys, and a track table that Tab crosses in one step and Return plays from.
#include "WholeWindowFixture.h"

#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "app/tables/TrackTableView.h"
#include "support/Polling.h"
#include "ui/SearchTextField.h"
#include "views/player/PlayerControlBar.h"

#include <QAccessible>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Holds what the tests share. songsWindow must run first in each test: it fills the pointers
// below, which are null until then, and press falls back on the layout when nothing has the focus.
class KeyboardNavigationGuiTest : public WholeWindowFixture {
protected:
    // A window on the Songs page with its rows loaded, a track playing.
    MainWindow* songsWindow() {
        for (const char* name : {"one", "two", "three"}) {
            tracks << libraryTrack(QString::fromLatin1(name));
        }
        MainWindow* made = openWindow();
        view = made->contentView();
        EXPECT_EQ(view->face(), ContentView::Face::mainLayout);
        layout = view->mainLayout();
        view->setSelection(SidebarItem(SidebarItem::Kind::songs));
        // The table is looked up anew at each poll, because the page and its rows may arrive after
        // the selection is set. A function that returns a value cannot use ASSERT, so a timeout is
        // only recorded here and the tests check the table themselves before using it.
        EXPECT_TRUE(Polling::until(
            [&] {
                table = layout->detailColumn()->topPage()->findChild<TrackTableView*>();
                return table && table->model()->rowCount() == 3;
            },
            5000));
        playAndSettle(tracks[0]);
        settleViews();
        // A disabled button takes no keyboard focus, so Tab could not stop at Play before it is
        // enabled.
        Polling::until([&] { return view->controlBar()->playPauseButton()->isEnabled(); }, 2000);
        return made;
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // Keys go to the widget that has the focus, as from a real keyboard, so a test follows
    // wherever the last key led.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(focused() ? focused() : layout->window(), key, modifiers);
    }

    QList<Track> tracks;
    ContentView* view = nullptr;
    MainLayout* layout = nullptr;
    TrackTableView* table = nullptr;
};

} // namespace

TEST_F(KeyboardNavigationGuiTest, TabRunsSidebarToolbarPageSidePanelControlBarAndCrossesTheTableOnce) {
    songsWindow();
    ASSERT_TRUE(table);
    PlayerControlBar* bar = view->controlBar();
    const FocusRegions& regions = layout->focusRegions();

    layout->searchField()->setFocus();
    std::vector<int> visited;
    int tableStops = 0;
    bool reachedPlay = false;
    // The limit of 60 ends the walk if Tab circles without ever reaching Play.
    for (int i = 0; i < 60 && !reachedPlay; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(focused());
        visited.push_back(regions.regionOf(focused()));
        tableStops += focused() == table ? 1 : 0;
        reachedPlay = focused() == bar->playPauseButton();
    }
    ASSERT_TRUE(reachedPlay) << "Play is one of the window's Tab stops";
    // Region numbers rise along the Tab order, so a sorted list means that Tab never went back to
    // an earlier region. Repeats are fine, as a region may have several stops.
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end())) << "toolbar, page, side panel, control bar";
    // The walk starts in the search field, so the very first Tab must leave the toolbar for the
    // page.
    EXPECT_EQ(visited.front(), MainLayout::pageRegion);
    EXPECT_EQ(tableStops, 1) << "the table is one stop";

    // On round the window: the control bar's last stop leads back to the sidebar.
    for (int i = 0; i < 20 && regions.regionOf(focused()) == MainLayout::controlBarRegion; ++i) {
        press(Qt::Key_Tab);
    }
    EXPECT_EQ(regions.regionOf(focused()), MainLayout::sidebarRegion);
    press(Qt::Key_Backtab);
    EXPECT_EQ(regions.regionOf(focused()), MainLayout::controlBarRegion) << "Shift+Tab goes back round";

    // Every control of the bar is a stop; the sliders take the arrows.
    const QList<QWidget*> stops = regions.tabStops(MainLayout::controlBarRegion);
    // The casts give the list a single element type, which a braced list in a range loop needs.
    for (QWidget* control :
         {static_cast<QWidget*>(bar->shuffleButton()), static_cast<QWidget*>(bar->previousButton()),
          static_cast<QWidget*>(bar->nextButton()), static_cast<QWidget*>(bar->repeatButton()),
          static_cast<QWidget*>(bar->seekSlider()), static_cast<QWidget*>(bar->muteButton()),
          static_cast<QWidget*>(bar->volumeSlider()), static_cast<QWidget*>(bar->nowPlayingButton()),
          static_cast<QWidget*>(bar->queueButton())}) {
        EXPECT_TRUE(stops.contains(control)) << control->objectName().toStdString();
    }
    // StrongFocus takes the focus by Tab and by click, so the arrows work after either.
    EXPECT_EQ(bar->volumeSlider()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(bar->seekSlider()->focusPolicy(), Qt::StrongFocus);
}

TEST_F(KeyboardNavigationGuiTest, ReturnOnATableRowPlaysItAndTheSlidersStepWithTheArrows) {
    songsWindow();
    ASSERT_TRUE(table);
    table->setFocus(Qt::TabFocusReason);
    // Starts on row 0, so two presses of Down end on row 2, the track "three". The fixture is
    // already playing the first track, so the check below cannot pass unless Return changes what
    // plays.
    table->setCurrentIndex(table->model()->index(0, 1));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    settleViews();
    EXPECT_TRUE(Polling::until(
        [&] {
            const auto& current = nowPlaying->currentTrack();
            return current && current->title == "three";
        },
        3000));

    PlayerControlBar* bar = view->controlBar();
    player().setVolume(0.5f);
    settle();
    bar->volumeSlider()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    settle();
    EXPECT_NEAR(player().volume(), 0.55f, 0.001f) << "5 % a step";
    press(Qt::Key_Left);
    // No settling between the two presses: from 0.55 they must give 0.45. If the second step
    // started from a slider value not yet updated, the result would be 0.50.
    press(Qt::Key_Left);
    settle();
    EXPECT_NEAR(player().volume(), 0.45f, 0.001f) << "two steps before the mirror has caught up";

    bar->seekSlider()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(player().audioPlayer());
    const double before = player().audioPlayer()->currentTime();
    press(Qt::Key_Right);
    settle();
    // Playback runs on while this polls, but 3 s of it cannot make up 4.5 s, so the seek has to
    // happen. The half second below the 5 s step leaves room for an inexact landing. The player is
    // fetched again at each poll and may be null.
    EXPECT_TRUE(Polling::until(
        [&] { return player().audioPlayer() && player().audioPlayer()->currentTime() >= before + 4.5; },
        3000))
        << "the arrow seeks 5 s on";
}

TEST_F(KeyboardNavigationGuiTest, CtrlFAndCtrlLFocusTheSearchAndF6CyclesTheRegions) {
    songsWindow();
    SearchTextField* field = layout->searchField();
    field->setText("night");
    for (const Qt::Key key : {Qt::Key_F, Qt::Key_L}) {
        // The focus goes back to the table before each key, so Ctrl+L cannot pass on the focus
        // that Ctrl+F left behind.
        table->setFocus();
        press(key, Qt::ControlModifier);
        EXPECT_EQ(focused(), field);
        EXPECT_EQ(field->selectedText(), "night") << "typing replaces the last search";
    }

    const FocusRegions& regions = layout->focusRegions();
    layout->sidebar()->list()->setFocus();
    std::vector<int> cycle;
    // Four presses from the sidebar come back to it. The toolbar is not part of the cycle,
    // although its search field is a Tab stop.
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_F6);
        cycle.push_back(regions.regionOf(focused()));
    }
    EXPECT_EQ(cycle, (std::vector<int>{MainLayout::pageRegion, MainLayout::sidePanelRegion,
                                       MainLayout::controlBarRegion, MainLayout::sidebarRegion}));
    // From the sidebar, going backwards wraps round to the last region.
    press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(regions.regionOf(focused()), MainLayout::controlBarRegion);
    // From the toolbar F6 goes on to the page, to the widget focused there last.
    field->setFocus();
    press(Qt::Key_F6);
    EXPECT_EQ(regions.regionOf(focused()), MainLayout::pageRegion);
}

// A screen reader asks each cell whether it is focused: only the table's current cell, and only while
// the table has the focus; back in the table, the keyboard goes on from the same row.
TEST_F(KeyboardNavigationGuiTest, OnlyTheFocusedTablesCurrentCellReadsAsFocused) {
    songsWindow();
    ASSERT_TRUE(table);
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->model()->index(1, 1));
    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface* tableItem = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(tableItem && tableItem->tableInterface());
    // The cell is fetched at every call so that its state is read afresh. Column 1 matches the
    // current index set above, and a cell that cannot be had counts as not focused.
    const auto cellFocused = [&](int row) {
        QAccessibleInterface* cell = tableItem->tableInterface()->cellAt(row, 1);
        return cell && cell->state().focused;
    };
    EXPECT_TRUE(cellFocused(1));
    EXPECT_FALSE(cellFocused(0));

    layout->searchField()->setFocus(Qt::TabFocusReason);
    // Without this the next check would prove nothing, as the focus might never have left the
    // table.
    ASSERT_TRUE(layout->searchField()->hasFocus());
    EXPECT_FALSE(cellFocused(1)) << "the focus moved on to the search field";
    EXPECT_TRUE(table->selectionModel()->isRowSelected(1, QModelIndex())) << "the selection stays";

    table->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(cellFocused(1));
    // Down goes from row 1 to row 2, which shows that the current row outlived the trip to the
    // search field.
    press(Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 2);
}
