/*
 * Drives the Playback menu's actions against a real player and reads the effect from the player or
 * the windows. The player takes its requests on a queue of its own, so a test calls settle()
 * before it reads a volume or state it has changed. One test holds that queue on purpose, to show
 * that volume steps add up while none has landed. The same actions serve all windows, so the
 * active window decides which one a toggle reaches.
 */
#include "PlayerWindowFixture.h"

#include "app/PlaybackMenuCommands.h"
#include "playback/QueueManager.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace player_fixture;

class PlaybackMenuCommandsGuiTest : public PlayerWindowFixture {
protected:
    void setVolume(float volume) {
        player().setVolume(volume);
        settle();
    }
    // Looks an action up by its exact text, so a renamed item fails here by name.
    QAction* item(const QString& title) {
        for (QAction* action : menus->playbackActions()) {
            if (action->text() == title) {
                return action;
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
};

// Flattens the menu into its texts, with "-" for a separator, so one list comparison covers both
// order and grouping; an unknown title gives an empty list.
QStringList menuItems(MainWindow* window, const QString& title) {
    QStringList items;
    for (QAction* menu : window->menuBar()->actions()) {
        if (menu->text() == title) {
            for (QAction* action : menu->menu()->actions()) {
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
        }
    }
    return items;
}

} // namespace

TEST_F(PlaybackMenuCommandsGuiTest, TheMenuInOrderWithItsSeparatorsAndCtrlKeysThatActEverywhere) {
    MainWindow* window = this->window();
    EXPECT_EQ(menuItems(window, "&Playback"),
              (QStringList{"Play/Pause", "-", "Next Track", "Previous Track", "-", "Volume Up", "Volume Down",
                           "-", "Toggle Queue", "-", "Mini Player", "Audio Effects", "Immersive Mode"}));
    for (QAction* action : menus->playbackActions()) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        // Bound with Ctrl, never the Meta key a Mac keyboard's command key would be.
        EXPECT_TRUE(action->shortcut()[0].keyboardModifiers() & Qt::ControlModifier);
        EXPECT_FALSE(action->shortcut()[0].keyboardModifiers() & Qt::MetaModifier);
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << action->text().toStdString();
    }
}

TEST_F(PlaybackMenuCommandsGuiTest, VolumeStepsLeaveTheClampingToThePlayer) {
    struct Case {
        float start;
        const char* item;
        float expected;
    };
    // At the ends a step would leave the range: 1.0 up stays at 1.0, and 0.05 down would be -0.05
    // but ends at 0.
    const Case cases[] = {
        {1.0f, "Volume Up", 1.0f},
        {0.05f, "Volume Down", 0.0f},
        {0.5f, "Volume Up", 0.5f + 0.1f},
        {0.5f, "Volume Down", 0.5f - 0.1f},
    };
    for (const Case& c : cases) {
        setVolume(c.start);
        item(c.item)->trigger();
        settle();
        EXPECT_FLOAT_EQ(player().volume(), c.expected) << c.start << " " << c.item;
    }
}

TEST_F(PlaybackMenuCommandsGuiTest, StepsSentWhileThePlayerIsBusyAreNotLost) {
    setVolume(0.8f);
    // The player queue is held, so none of the five requests lands before the last is sent.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    // async returns at once while the block waits, so the steps queue up behind it; the predicate
    // also covers a release that comes before the wait begins.
    player().playerQueue().async([&] {
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return release; });
    });
    QAction* down = item("Volume Down");
    for (int i = 0; i < 5; ++i) {
        down->trigger();
        QApplication::processEvents();
    }
    EXPECT_FLOAT_EQ(player().volume(), 0.8f); // nothing landed yet
    {
        std::lock_guard guard(lock);
        // Set under the mutex, because the waiting block reads it there; otherwise the wake-up
        // could be missed.
        release = true;
    }
    released.notify_all();
    settle();
    // Five steps of 0.1 from 0.8 give 0.3; had each started from the volume the player still
    // reported, the result would be 0.7.
    EXPECT_NEAR(player().volume(), 0.3f, 1e-5);

    // Once everything has landed, a step starts from the player's volume again.
    player().setVolume(0.6f);
    settle();
    down->trigger();
    settle();
    EXPECT_NEAR(player().volume(), 0.5f, 1e-5);
}

TEST_F(PlaybackMenuCommandsGuiTest, PlayPauseFollowsTheStateAndDoesNothingWithAnEmptyQueue) {
    QAction* playPause = item("Play/Pause");
    playPause->trigger();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_FALSE(player().currentTrack());

    playAndSettle(addTrack("one"));
    playPause->trigger();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::paused);
    playPause->trigger();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
}

TEST_F(PlaybackMenuCommandsGuiTest, ToggleQueueWithTwoWindowsFlipsOnlyTheActiveOne) {
    MainWindow* first = window();
    MainWindow* second = window();
    // window() activates what it makes, so the second is active by now and the first must be made
    // active again before the key is sent.
    activate(*first);
    QTest::keyClick(first, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(first->contentView()->showQueue());
    EXPECT_FALSE(second->contentView()->showQueue());
    activate(*second);
    item("Toggle Queue")->trigger();
    EXPECT_TRUE(first->contentView()->showQueue());
    EXPECT_TRUE(second->contentView()->showQueue());
}
