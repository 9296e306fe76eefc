/*
 * Sends key presses to real main windows and checks that each has one effect: on the focused
 * widget, on the player, or on a view the window opens. The tests set focus themselves, press a
 * key, let the events settle and then read the widgets and the shared player. Player, services and
 * windows come from the fixture. The mini player and the full-screen view are reached through the
 * fixture's toggle callbacks, which a test sets before it makes its window and clears before it
 * ends, since they capture by reference.
 */
#include "PlayerWindowFixture.h"

#include "app/MainLayout.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "app/tables/TrackTableView.h"
#include "ui/SearchTextField.h"
#include "views/player/ImmersiveNowPlayingView.h"
#include "views/player/ImmersiveWindowManager.h"
#include "views/player/KeyboardShortcutsView.h"
#include "views/player/MiniPlayerWindowManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace player_fixture;

// Adds two focus targets to the fixture's window, one that leaves Space to the player and one that
// uses it up. Both pointers are null until keyWindow() has run.
class WindowKeysGuiTest : public PlayerWindowFixture {
protected:
    // The main layout with a track table and a check box of its own, for focus to land on.
    MainWindow* keyWindow() {
        // The table and the check box are put into the main layout itself, so a key they don't use
        // can pass up through the same parents as in the program.
        MainWindow* made = window();
        MainLayout* layout = made->contentView()->mainLayout();
        table = new TrackTableView(services(), layout);
        table->setTracks({addTrack("listed")});
        table->show();
        check = new QCheckBox(QStringLiteral("Option"), layout);
        check->show();
        return made;
    }
    TrackTableView* table = nullptr;
    QCheckBox* check = nullptr;
};

// What a key did, over the window and the player.
struct Outcome {
    QString fieldText;
    PlaybackState state;
    int settingsShown;
    bool checked;
    bool sheetShown;
    bool dropdown;
};

// Counts the rows of each card in the order cards() gives them. Rows are found by object name at
// any depth, so a card may nest them in inner widgets. The sheet checked below gives {5, 6, 3, 4,
// 1}, which is 19 rows in five cards.
std::vector<int> cardRows(KeyboardShortcutsView* sheet) {
    std::vector<int> rows;
    for (QWidget* card : sheet->cards()) {
        rows.push_back(int(card->findChildren<QWidget*>(QStringLiteral("shortcutRow")).size()));
    }
    return rows;
}

} // namespace

TEST_F(WindowKeysGuiTest, EachKeyActsOnceWhereTheFocusLetsIt) {
    MainWindow* window = keyWindow();
    ContentView* view = window->contentView();
    SearchTextField* field = view->mainLayout()->searchField();
    QToolButton* settings = view->mainLayout()->sidebar()->settingsButton();
    const Track track = addTrack("playing");

    // Names the target instead of holding a widget pointer, so the table of cases stays constant
    // data and the widget is picked inside the loop.
    enum class Focus { searchField, trackTable, button, checkBox };
    struct Case {
        const char* what;
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Against the start: the field empty, playing, settings never shown, unchecked, no sheet.
        QString fieldText;
        PlaybackState state;
        int settingsShown;
        bool checked;
        bool sheetShown;
        bool dropdown;
    };
    const auto playing = PlaybackState::playing;
    // Each row gives the key and then the full expected state, including what must not change.
    // Space on the button expects settings shown once and the player still playing, so a key that
    // did both would fail on the state.
    const Case cases[] = {
        {"Space in the search field types (and the text raises the pop-up)",
         Focus::searchField,
         Qt::Key_Space,
         {},
         " ",
         playing,
         0,
         false,
         false,
         true},
        {"Space on the track table toggles",
         Focus::trackTable,
         Qt::Key_Space,
         {},
         "",
         PlaybackState::paused,
         0,
         false,
         false,
         false},
        {"Space on a button presses it only",
         Focus::button,
         Qt::Key_Space,
         {},
         "",
         playing,
         1,
         false,
         false,
         false},
        {"Space on a check box checks it only",
         Focus::checkBox,
         Qt::Key_Space,
         {},
         "",
         playing,
         0,
         true,
         false,
         false},
        {"Shift+Space passes on", Focus::trackTable, Qt::Key_Space, Qt::ShiftModifier, "", playing, 0, false,
         false, false},
        {"Ctrl+Space passes on", Focus::trackTable, Qt::Key_Space, Qt::ControlModifier, "", playing, 0, false,
         false, false},
        {"Ctrl+/ opens the sheet", Focus::trackTable, Qt::Key_Slash, Qt::ControlModifier, "", playing, 0,
         false, true, false},
        {"Ctrl+Shift+/ passes on", Focus::trackTable, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier,
         "", playing, 0, false, false, false},
        {"Ctrl+F raises the pop-up flag", Focus::trackTable, Qt::Key_F, Qt::ControlModifier, "", playing, 0,
         false, false, true},
        {"Ctrl+Left in the field stays with it", Focus::searchField, Qt::Key_Left, Qt::ControlModifier, "",
         playing, 0, false, false, false},
    };
    // Every case starts from the same state, because the one before may have paused the player,
    // typed a space, ticked the box or raised the pop-up.
    for (const Case& c : cases) {
        playAndSettle(track);
        field->setBoundText(QString());
        // The view's search text and pop-up flag are put back separately from the field's text, as
        // both are checked on their own after the key.
        view->searchTextChanged(QString());
        view->dismissSearchDropdown();
        check->setChecked(false);
        settingsShown = 0;
        activate(*window);
        QWidget* focus = nullptr;
        switch (c.focus) {
        case Focus::searchField:
            focus = field;
            break;
        case Focus::trackTable:
            focus = table;
            break;
        case Focus::button:
            focus = settings;
            break;
        case Focus::checkBox:
            focus = check;
            break;
        }
        focus->setFocus();
        // Focus may land on a widget inside the target, such as an inner line edit, so a
        // descendant counts as well. Without this check a key sent to the wrong place could pass
        // the cases that expect no change.
        ASSERT_EQ(QApplication::focusWidget() == focus || focus->isAncestorOf(QApplication::focusWidget()),
                  true)
            << c.what;
        // The key goes to the widget that really holds the focus, as a typed key would.
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        settle();
        EXPECT_EQ(field->text(), c.fieldText) << c.what;
        EXPECT_EQ(player().playbackState(), c.state) << c.what;
        EXPECT_EQ(settingsShown, c.settingsShown) << c.what;
        EXPECT_EQ(check->isChecked(), c.checked) << c.what;
        // The sheet and the flag behind it are checked apart, so neither can stay on without the
        // other.
        EXPECT_EQ(view->keyboardShortcutsSheet() != nullptr, c.sheetShown) << c.what;
        EXPECT_EQ(view->showKeyboardShortcuts(), c.sheetShown) << c.what;
        EXPECT_EQ(view->showSearchDropdown(), c.dropdown) << c.what;
        if (KeyboardShortcutsView* sheet = view->keyboardShortcutsSheet()) {
            EXPECT_EQ(cardRows(sheet), (std::vector<int>{5, 6, 3, 4, 1}));
            EXPECT_EQ(sheet->size(), QSize(420, 500));
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            sheet->closeButton()->click();
            // The sheet may go away only after events have run. Waiting up to a second keeps it
            // from counting as shown in the next case.
            Polling::until([&] { return view->keyboardShortcutsSheet() == nullptr; }, 1000);
            EXPECT_FALSE(view->showKeyboardShortcuts());
        }
    }
    // The Volume keys are the menu's, once the field no longer has the focus.
    table->setFocus();
    // One press is one step of 0.1, from 0.5 to 0.6. The second press, made with the search field
    // focused, must leave it at 0.6.
    player().setVolume(0.5f);
    settle();
    QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_FLOAT_EQ(player().volume(), 0.6f);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_FLOAT_EQ(player().volume(), 0.6f);
}

// Both windows listen for Space over one player. If both answered, the two toggles would cancel
// out and the state would still be playing, so the check for paused after a single press is what
// catches it.
TEST_F(WindowKeysGuiTest, SpaceWithTwoWindowsTogglesOnceInTheActiveOne) {
    MainWindow* first = window();
    MainWindow* second = window();
    playAndSettle(addTrack("one"));
    // Two presses per window bring the player back to playing, which is the state the second
    // window's round needs to start from.
    for (MainWindow* active : {first, second}) {
        activate(*active);
        SidebarList* list = active->contentView()->mainLayout()->sidebar()->list();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Space);
        settle();
        EXPECT_EQ(player().playbackState(), PlaybackState::paused);
        QTest::keyClick(list, Qt::Key_Space);
        settle();
        EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    }
}

TEST_F(WindowKeysGuiTest, CtrlShiftMShowsAndHidesTheSameMiniPlayer) {
    MiniPlayerWindowManager mini(services());
    // The callback refers to the local manager, so it is cleared at the end of the test, before
    // that manager is destroyed.
    toggleMiniPlayer = [&] { mini.toggle(); };
    MainWindow* window = this->window();
    SidebarList* list = window->contentView()->mainLayout()->sidebar()->list();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(mini.window());
    // Kept to compare after hiding and showing again: the third press must bring back this window
    // and not build another.
    QWidget* shown = mini.window();
    EXPECT_TRUE(mini.isVisible());
    // Showing the mini player can take the activation, and the shortcut is meant to be pressed in
    // the main window.
    activate(*window);
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(mini.isVisible());
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(mini.isVisible());
    EXPECT_EQ(mini.window(), shown);
    toggleMiniPlayer = nullptr;
}

TEST_F(WindowKeysGuiTest, TheFullScreenViewsKeysWinWhileItIsShown) {
    // This manager is shared by the whole process and outlives the test, so it is given this
    // fixture's services here and closed at the end.
    ImmersiveWindowManager& immersive = ImmersiveWindowManager::shared();
    immersive.setServices(services());
    toggleImmersive = [&] { immersive.toggle(); };
    MainWindow* window = this->window();
    playAndSettle(addTrack("one"));
    SidebarList* list = window->contentView()->mainLayout()->sidebar()->list();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Polling::until([&] { return immersive.isVisible(); }, 2000));

    // Space in either window toggles once: the full-screen view answers first.
    for (QWidget* target : {static_cast<QWidget*>(immersive.window()), static_cast<QWidget*>(window)}) {
        activate(*target);
        // A window may have no focused widget just after activation. The key then goes to the
        // window itself, since keyClick needs a widget.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_Space);
        settle();
        EXPECT_EQ(player().playbackState(), PlaybackState::paused);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_Space);
        settle();
        EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    }
    // The menu's key closes it from the full-screen window too.
    activate(*immersive.window());
    QTest::keyClick(immersive.window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Polling::until([&] { return !immersive.isVisible(); }, 2000));
    toggleImmersive = nullptr;
    // By now the key should have closed the view; this makes sure that no full-screen window is
    // left for a later test.
    immersive.close();
}
