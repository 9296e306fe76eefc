// A whole main window while a track plays, the now-playing panel open: each position tick moves
// the seek bar, and nothing that does not show the position is painted again.
#include "WholeWindowFixture.h"

#include "playback/SystemMediaIntegrationManager.h"
#include "shared/Formatting.h"
#include "support/PaintCounter.h"
#include "support/Playerctl.h"
#include "views/player/NowPlayingArtworkView.h"
#include "views/player/PlayerControlBar.h"

#include <QDBusConnection>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

class MainWindowPlayingGuiTest : public WholeWindowFixture {};

TEST_F(MainWindowPlayingGuiTest, PositionTicksPaintTheSeekBarAndNotTheCover) {
    const Track track = libraryTrack("steady", QString("Album"), QString("Artist"));
    MainWindow* window = openWindow();
    playAndSettle(track);
    settleViews();
    spin(NowPlayingArtworkView::fadeDurationMs + 300); // the cover's fade-in is over
    NowPlayingArtworkView* cover = window->findChild<NowPlayingArtworkView*>();
    ASSERT_TRUE(cover);
    ASSERT_TRUE(cover->isVisible()) << "the panel is open";
    QSlider* seekBar = window->contentView()->controlBar()->findChild<QSlider*>(QStringLiteral("seekSlider"));
    ASSERT_TRUE(seekBar);
    PaintCounter coverPaints(cover);
    PaintCounter seekPaints(seekBar);

    const double from = progress->currentTime();
    for (int i = 0; i < 20; ++i) {
        render(0.1);
        spin(100);
    }
    ASSERT_GT(progress->currentTime(), from + 1.5) << "the track played on";
    EXPECT_GT(seekPaints.paints, 2) << "the ticks reached the window";
    EXPECT_EQ(coverPaints.paints, 0);
}

// Task switchers and screen readers read the window's title: it names what plays, and the page
// while nothing does.
TEST_F(MainWindowPlayingGuiTest, TheTitleNamesThePlayingTrackAndThePageOtherwise) {
    const Track withArtist = libraryTrack("Copper Hills", QString("Album"), QString("Fen Choir"));
    const Track alone = libraryTrack("Untitled Hum");
    MainWindow* window = openWindow();
    settleViews();
    const QString page = window->windowTitle();
    ASSERT_NE(page, "Copper Hills \u2014 Fen Choir");

    playAndSettle(withArtist);
    settleViews();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Copper Hills \u2014 Fen Choir"; }))
        << window->windowTitle().toStdString();
    player().pause();
    settle();
    settleViews();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == page; }))
        << window->windowTitle().toStdString();
    playAndSettle(alone);
    settleViews();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Untitled Hum"; }))
        << "no artist: the title alone";
    player().stop();
    settle();
    settleViews();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == page; }))
        << window->windowTitle().toStdString();
}

// After a restart the queue has its current track and the player none: the window and the desktop's
// controls (MPRIS, read by playerctl) tell one state, stopped at 0, and one state again once paused.
TEST_F(MainWindowPlayingGuiTest, TheWindowAndTheDesktopTellOneStateAfterARestart) {
    if (!QDBusConnection::sessionBus().isConnected() || !havePlayerctl()) {
        GTEST_SKIP() << "no session bus or playerctl in this run";
    }
    const Track first = libraryTrack("Depot", QString("Highways"), QString("Night Owls"));
    const Track second = libraryTrack("Blue Hour", QString("Highways"), QString("Night Owls"));
    queue.setQueue({first, second}, 1);
    MainWindow* window = openWindow();
    QTemporaryDir covers;
    SystemMediaIntegrationManager media({player(), queue, artwork, covers.path(), {}});
    ASSERT_TRUE(media.isServing());
    settleViews();
    PlayerControlBar* bar = window->contentView()->controlBar();
    const auto windowState = [&] {
        return bar->playPauseButton()->accessibleName() + " " + bar->elapsedLabel()->text();
    };
    const auto desktopState = [&] {
        return playerctl({"status"}) + " " + formatDuration(playerctl({"position"}).toDouble());
    };
    EXPECT_TRUE(waitUntil([&] { return playerctl({"metadata", "title"}) == "Blue Hour"; }, 30000));
    EXPECT_EQ(windowState(), "Play 0:00");
    EXPECT_EQ(desktopState(), "Stopped 0:00");

    player().play();
    settle();
    render(3.5);
    player().pause();
    settle();
    progress->refresh();
    settleViews();
    EXPECT_EQ(windowState(), "Play 0:03");
    EXPECT_TRUE(waitUntil([&] { return desktopState() == "Paused 0:03"; }, 30000))
        << desktopState().toStdString();
}

} // namespace
