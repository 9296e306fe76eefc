// A whole main window while a track plays, the now-playing panel open: each position tick moves
// the seek bar, and nothing that does not show the position is painted again.
#include "WholeWindowFixture.h"

#include "support/PaintCounter.h"
#include "views/player/NowPlayingArtworkView.h"
#include "views/player/PlayerControlBar.h"

#include <QSlider>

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
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == page; })) << window->windowTitle().toStdString();
    playAndSettle(alone);
    settleViews();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Untitled Hum"; }))
        << "no artist: the title alone";
    player().stop();
    settle();
    settleViews();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == page; })) << window->windowTitle().toStdString();
}

} // namespace
