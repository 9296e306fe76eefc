// The control bar and the queue panel in a window given the player: where they sit and how the
// window's panel flags and the bar's buttons follow each other.
#include "../views/player/PlayerViewsFixture.h"

#include "app/ContentView.h"
#include "app/MainLayout.h"
#include "app/SidePanel.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "views/player/PlayerControlBar.h"
#include "views/player/QueueView.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ContentViewPlayerViewsGuiTest : public PlayerViewsFixture {};

TEST_F(ContentViewPlayerViewsGuiTest, TheBarAndQueuePanelPlugIntoTheWindowsSlots) {
    ContentView view(services());
    PlayerControlBar* bar = view.controlBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), view.mainLayout()->controlBarSlot());
    ASSERT_TRUE(view.queueView());
    EXPECT_TRUE(view.mainLayout()->sidePanel()->isAncestorOf(view.queueView()));
    EXPECT_EQ(view.queueView()->minimumWidth(), 280);

    EXPECT_TRUE(view.showNowPlaying());
    EXPECT_EQ(bar->nowPlayingButton()->toolTip(), "Hide Now Playing");
    bar->queueButton()->click();
    EXPECT_TRUE(view.showQueue());
    EXPECT_EQ(view.mainLayout()->sidePanel()->content(), SidePanel::Content::queue);
    EXPECT_EQ(view.mainLayout()->sidePanel()->contentWidget(), view.queueView());

    // The window's own toggle (menu, key) reaches the bar's button too.
    view.toggleQueue();
    EXPECT_FALSE(view.showQueue());
    EXPECT_EQ(bar->queueButton()->toolTip(), "Show Queue");
    bar->nowPlayingButton()->click();
    EXPECT_FALSE(view.showNowPlaying());
    EXPECT_EQ(preferences.boolValue(ContentView::showNowPlayingKey), std::optional<bool>(false));
    EXPECT_EQ(view.mainLayout()->sidePanel()->content(), SidePanel::Content::none);
}

TEST_F(ContentViewPlayerViewsGuiTest, TheQueuePanelIsMadeWhenItFirstShows) {
    ContentView view(services());
    PlayerControlBar* bar = view.controlBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(view.findChild<QueueView*>(), nullptr); // hidden at start

    bar->queueButton()->click();
    auto* queue = view.findChild<QueueView*>();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(view.mainLayout()->sidePanel()->contentWidget(), queue);
    bar->queueButton()->click();
    bar->queueButton()->click();
    EXPECT_EQ(view.findChildren<QueueView*>().size(), 1); // the same one comes back
    EXPECT_EQ(view.queueView(), queue);
}

TEST_F(ContentViewPlayerViewsGuiTest, AWindowWithoutAPlayerHasNoBar) {
    AppServices s = services();
    s.player = nullptr;
    ContentView view(s);
    EXPECT_FALSE(view.controlBar());
    EXPECT_FALSE(view.queueView());
}

} // namespace
