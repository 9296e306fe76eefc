// The mini player and the immersive window as real X11 windows: placement, staying on top, full
// screen, and the immersive keys coming and going with the window.
#include "../PlayerViewsFixture.h"

#include "support/Polling.h"
#include "support/PrivateXServer.h"
#include "ui/KeyDispatcher.h"
#include "views/player/ImmersiveNowPlayingView.h"
#include "views/player/MiniPlayerView.h"
#include "views/player/MiniPlayerWindowManager.h"
#include "views/player/MiniSeekBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// A stand-in main window whose own Space handler counts what reaches it.
struct MainStandIn {
    QMainWindow window;
    // Created without a parent; setCentralWidget() hands it to the window, which then deletes it.
    QLineEdit* edit = new QLineEdit;
    int spaces = 0;

    MainStandIn() {
        window.setCentralWidget(edit);
        window.resize(600, 400);
        // The handler captures this object, so it writes to the counter of this very instance. It
        // claims only Space and returns false for other keys.
        KeyDispatcher::shared().registerHandler(KeyDispatcher::Scope::window, &window, [this](QKeyCombination key) {
            if (key.key() != Qt::Key_Space) {
                return false;
            }
            ++spaces;
            return true;
        });
        window.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function, which
        // GoogleTest does not support in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        activate();
    }
    void activate() {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
    }
};

class PlayerWindowsX11GuiTest : public PlayerViewsFixture {};

TEST_F(PlayerWindowsX11GuiTest, TheMiniPlayerTogglesOneWindowThatKeepsItsPlace) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MiniPlayerWindowManager mini(services());
    EXPECT_FALSE(mini.isVisible());
    mini.showMiniPlayer();
    QWidget* window = mini.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Compared as a whole after masking out the hints, since Qt::Tool shares bits with other
    // window types and a single flag test could match those too.
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window->size(), QSize(300, 76));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside the rectangle, on both sides of this comparison.
    // With an area 1920 wide starting at 0, right() is 1919, so the window's right column is 1899
    // and its 300 pixels start at 1600.
    EXPECT_EQ(window->geometry().topRight(), QPoint(free.right() - 20, free.top() + 20));
    EXPECT_NE(QApplication::activeWindow(), window); // shown without taking the focus
    EXPECT_FALSE(PrivateXServer::current()->screenshot("mini-player").isEmpty());

    window->move(200, 300);
    Polling::runFor(200);
    // The position is read back after the move has settled instead of assuming (200, 300), so the
    // later check is purely about hiding and showing again keeping the place.
    const QPoint moved = window->pos();
    mini.toggle();
    Polling::runFor(100);
    EXPECT_FALSE(mini.isVisible());
    mini.toggle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The same pointer shows that toggling reuses the window rather than building a second one.
    EXPECT_EQ(mini.window(), window);
    EXPECT_EQ(window->pos(), moved);

    QTest::mouseClick(mini.closeButton(), Qt::LeftButton);
    Polling::runFor(100);
    EXPECT_FALSE(mini.isVisible());
    EXPECT_EQ(mini.window(), window); // hidden, not destroyed
}

TEST_F(PlayerWindowsX11GuiTest, ADragAcrossTheMiniBarSeeksOnceOnRelease) {
    const Track track = addTrack("drag");
    ASSERT_TRUE(playAndShow(track));
    // Paused so that playback cannot advance the position; from 1.0 s on, only a seek can change
    // it.
    player().pause();
    settle();
    seekAndSettle(1.0);
    MiniPlayerWindowManager mini(services());
    mini.showMiniPlayer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini.window()));
    MiniSeekBar* bar = mini.view()->seekBar();
    const int y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 4, y));
    // Built by hand as a drag: no button changes during the move, but the left one is reported as
    // held. sendEvent() delivers it before returning, so the event can live on the stack.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->width() * 0.6, y), bar->mapToGlobal(QPointF(bar->width() * 0.6, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    settle();
    // Refreshed before the checks, so a seek made too early, during the drag, would show up in the
    // current time.
    progress->refresh();
    EXPECT_TRUE(mini.view()->isSeeking());
    EXPECT_NEAR(bar->fraction(), 0.6, 0.01);        // the fill follows the pointer
    EXPECT_NEAR(progress->currentTime(), 1.0, 0.05); // but nothing has been sought yet
    // Released at 3/4 of the width, away from both the press at 1/4 and the move at 0.6, so the
    // resulting time tells which point was used for the seek.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, y));
    settle();
    progress->refresh();
    EXPECT_FALSE(mini.view()->isSeeking());
    EXPECT_NEAR(progress->currentTime(), kFileSeconds * 0.75, 0.05);
    mini.window()->hide();
}

TEST_F(PlayerWindowsX11GuiTest, TheImmersiveWindowCoversTheActiveScreenAndTakesItsKeysWithIt) {
    MainStandIn main;
    ImmersiveWindowManager& immersive = ImmersiveWindowManager::shared();
    immersive.show();
    ImmersiveNowPlayingView* view = immersive.window();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    immersive.show();
    EXPECT_EQ(immersive.window(), view); // the same window, brought forward
    Polling::runFor(300);
    EXPECT_TRUE(view->isFullScreen());
    EXPECT_EQ(view->screen(), main.window.screen());
    EXPECT_EQ(view->geometry(), main.window.screen()->geometry());
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(view->titleLabel()->text(), "No Track");
    EXPECT_FALSE(PrivateXServer::current()->screenshot("immersive-no-track").isEmpty());

    // Space goes to the immersive window first, whichever window has the focus.
    main.activate();
    QTest::keyClick(main.edit, Qt::Key_Space);
    EXPECT_EQ(main.spaces, 0);

    QTest::keyClick(main.edit, Qt::Key_Escape);
    EXPECT_EQ(immersive.window(), nullptr);
    // Runs pending deferred deletions now, as processEvents() alone may leave them waiting. From
    // here the old view pointer must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.activate();
    QTest::keyClick(main.edit, Qt::Key_Space);
    EXPECT_EQ(main.spaces, 1);

    // The close button does the same.
    immersive.show();
    // The window is asked for again through the manager, because closing dropped the earlier one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(immersive.window()));
    QTest::mouseClick(immersive.window()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(immersive.window(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.activate();
    QTest::keyClick(main.edit, Qt::Key_Space);
    // The counter is never reset: one Space after the Escape close and one after this close make
    // 2.
    EXPECT_EQ(main.spaces, 2);
}

TEST_F(PlayerWindowsX11GuiTest, ToggleOpensAndClosesTheImmersiveWindow) {
    ImmersiveWindowManager& immersive = ImmersiveWindowManager::shared();
    immersive.toggle();
    ASSERT_TRUE(immersive.window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(immersive.window()));
    EXPECT_TRUE(immersive.isVisible());
    immersive.toggle();
    // Unlike the mini player, which keeps its hidden window, closing here leaves the manager with
    // no window at all.
    EXPECT_EQ(immersive.window(), nullptr);
    immersive.close(); // closing without a window does nothing
    EXPECT_EQ(immersive.window(), nullptr);
}

} // namespace
