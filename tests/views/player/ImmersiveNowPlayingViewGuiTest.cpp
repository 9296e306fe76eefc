// The immersive view over the real player: its keys, its texts, its position slider and its
// backdrop.
#include "PlayerViewsFixture.h"

#include "support/Polling.h"
#include "views/player/ImmersiveLyricsContent.h"
#include "views/player/ImmersiveNowPlayingView.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Adds a shown view and a reader of reported seeks to the fixture. The view gets the same services
// as the fixture's player, so a test can act on either one and look for the effect on the other.
class ImmersiveNowPlayingViewGuiTest : public PlayerViewsFixture {
protected:
    // Events are processed before the view is returned, so that keys, visibility and painting can
    // be tested at once. The caller owns the view and has to keep it while it uses its labels and
    // slider.
    std::unique_ptr<ImmersiveNowPlayingView> view(std::function<void()> onClose = {}) {
        auto v = std::make_unique<ImmersiveNowPlayingView>(services(), std::move(onClose));
        v->resize(1280, 800);
        v->show();
        QApplication::processEvents();
        return v;
    }

    // The position of the last seek the player reported.
    std::optional<double> lastSeek() {
        // A seek may still be under way when this is called, so it settles before it reads. Taking
        // the notices also empties the list: a second call sees only what came after the first.
        settle();
        std::optional<double> seek;
        for (const QString& entry : notices.take()) {
            if (entry.startsWith("time:")) {
                // An entry such as "time:8.00" without its first five characters gives 8. Later
                // entries overwrite earlier ones, so the last seek wins. With no entry the result
                // stays empty, which is not the same as a seek to 0.
                seek = entry.mid(5).toDouble();
            }
        }
        return seek;
    }
};

TEST_F(ImmersiveNowPlayingViewGuiTest, ArrowKeysSeekTenSecondsWithinTheTrackAndSpaceTogglesWithAnyModifier) {
    AudioFixtures::Spec spec;
    // As long as the duration given to addTrack() below, so the file really has an end at 30 s for
    // the third case to reach.
    spec.frames = 30 * kRate;
    const std::optional<QString> file = AudioFixtures::make(spec, dir.path(), "thirty");
    ASSERT_TRUE(file);
    const Track track = addTrack("keys", *file, 30.0);
    ASSERT_TRUE(playAndShow(track));
    auto v = view();
    // Paused, or the position would run on between the setup seek and the key, and the targets
    // could not be compared exactly.
    player().pause();
    settle();
    struct Case {
        double at;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double sought;
    };
    // Left from 4 s would be -6 and is held at 0. Shift and Control do not change the step: 20
    // goes to 10 and 8 to 18.
    const Case cases[] = {
        {4, Qt::Key_Left, Qt::NoModifier, 0},
        {5, Qt::Key_Right, Qt::NoModifier, 15},
        {25, Qt::Key_Right, Qt::NoModifier, 30}, // 5 s before the end: the end
        {20, Qt::Key_Left, Qt::ShiftModifier, 10},
        {8, Qt::Key_Right, Qt::ControlModifier, 18},
    };
    for (const Case& c : cases) {
        // This seek is reported as well, so its notice is thrown away before the key is pressed;
        // otherwise a key that did nothing would still leave a position to read.
        seekAndSettle(c.at);
        (void)notices.take();
        QTest::keyClick(v.get(), c.key, c.modifiers);
        EXPECT_EQ(lastSeek(), c.sought) << "at " << c.at << " key " << c.key;
    }
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        // Compared with the state just before the key, because each press flips it: from paused,
        // the three presses give playing, paused and playing.
        const PlaybackState before = player().playbackState();
        QTest::keyClick(v.get(), Qt::Key_Space, modifiers);
        settle();
        EXPECT_NE(player().playbackState(), before) << modifiers.toInt();
    }
}

TEST_F(ImmersiveNowPlayingViewGuiTest, WithAnUnknownLengthRightSeeksToTheStart) {
    const Track track = addTrack("no-length", std::nullopt, 0.0);
    ASSERT_TRUE(playAndShow(track));
    auto v = view();
    // The precondition of the test: with a length of 0 the upper limit of a seek is 0 too, so ten
    // seconds to the right still ends at the start.
    ASSERT_EQ(progress->duration(), 0);
    (void)notices.take();
    QTest::keyClick(v.get(), Qt::Key_Right);
    EXPECT_EQ(lastSeek(), 0.0);
    // The slider keeps a range even so, the same 10 that ControlValuesTest expects for 0 seconds.
    EXPECT_EQ(v->positionSlider()->maximum(), 10); // 0 to 0.01 s
}

TEST_F(ImmersiveNowPlayingViewGuiTest, EscapeAndTheCloseButtonClose) {
    // The callback only counts and leaves the view open, so one view can be closed by the key and
    // then by the button.
    int closes = 0;
    auto v = view([&] { ++closes; });
    QTest::keyClick(v.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(v->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(v->closeButton()->toolTip(), "Close immersive mode");
    EXPECT_EQ(v->closeButton()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(QApplication::overrideCursor()); // the cursor belongs to the button, not the program
    // A key the view does not take goes on.
    EXPECT_FALSE(v->handleKey(QKeyCombination(Qt::Key_A)));
    // Hidden, its keys are not asked for.
    v->hide();
    // The key is sent straight to the hidden view, and the count has to stay at 2.
    QTest::keyClick(v.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

TEST_F(ImmersiveNowPlayingViewGuiTest, TheTrackLines) {
    // Made before any track plays: the same labels are first seen in their empty state and then
    // have to follow the track change.
    auto v = view();
    EXPECT_EQ(v->titleLabel()->text(), "No Track");
    EXPECT_EQ(v->artistLabel()->text(), "");
    EXPECT_TRUE(v->albumLine()->isHidden());
    EXPECT_EQ(v->noLyricsLabel()->text(), "No lyrics available");

    AudioMetadata m = TestLibrary::metadata("lines", "Lines");
    m.filePath = dir.filePath("lines.flac");
    // The row needs a playable file at the path it names, so the fixture's source file is copied
    // there before the track is added.
    QFile::copy(sourceFile, m.filePath);
    m.album = "A";
    m.year = 1999;
    m.genre = "Jazz";
    m.artist = "Track Artist";
    m.duration = kFileSeconds;
    const Track track = TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    ASSERT_TRUE(playAndShow(track));
    EXPECT_EQ(v->titleLabel()->text(), "Lines");
    EXPECT_EQ(v->artistLabel()->text(), "Track Artist");
    EXPECT_FALSE(v->albumLine()->isHidden());
    EXPECT_EQ(v->albumLabel()->text(), "A");
    EXPECT_TRUE(v->albumLabel()->font().italic());
    EXPECT_EQ(v->albumYearLabel()->text(), "(1999)");
    EXPECT_EQ(v->albumGenreLabel()->text(), "Jazz");
    EXPECT_FALSE(v->albumGenreLabel()->isHidden());
}

TEST_F(ImmersiveNowPlayingViewGuiTest, TheSliderSeeksOnceWhenTheDragEnds) {
    const Track track = addTrack("slider", std::nullopt, kFileSeconds);
    ASSERT_TRUE(playAndShow(track));
    player().pause();
    settle();
    seekAndSettle(1.0);
    auto v = view();
    QSlider* slider = v->positionSlider();
    (void)notices.take();
    // Down, two moves and up make a drag without real pointer events. Positions are milliseconds,
    // so 8000 shows as 0:08 and is sought as 8.0.
    slider->setSliderDown(true);
    slider->setSliderPosition(6000);
    slider->setSliderPosition(8000);
    progress->refresh(); // a position update during the drag leaves the thumb where the pointer is
    QApplication::processEvents();
    EXPECT_TRUE(v->isSeeking());
    EXPECT_EQ(v->elapsedLabel()->text(), "0:08");
    EXPECT_EQ(slider->value(), 8000);
    EXPECT_EQ(lastSeek(), std::nullopt);
    // The release is what sends the seek. The check before it found none, so neither 6000 nor 8000
    // was sought while the slider was held.
    slider->setSliderDown(false);
    EXPECT_EQ(lastSeek(), 8.0);
    EXPECT_FALSE(v->isSeeking());
}

TEST_F(ImmersiveNowPlayingViewGuiTest, TheBackdropIsBlurredOnceAndTheGradientRunsOnlyWhileShown) {
    const Track track = encodedTrack("covered", {{"TITLE", "Covered"}}, true);
    ASSERT_TRUE(playAndShow(track));
    ASSERT_FALSE(nowPlaying->artwork().isNull());
    auto v = view();
    EXPECT_TRUE(v->isAnimating());
    const double start = v->gradientPhase();
    // Eight intervals leave room for late timers; a single new frame is enough to change the
    // phase.
    Polling::runFor(ImmersiveNowPlayingView::frameIntervalMs * 8);
    EXPECT_NE(v->gradientPhase(), start);
    // The seeks and repaints give the view reasons to draw, but the artwork stays the same, so the
    // blur made for the first paint has to serve them all.
    for (int i = 0; i < 5; ++i) {
        seekAndSettle(i);
        v->repaint();
    }
    EXPECT_EQ(v->backdropBlurCount(), 1);
    v->hide();
    EXPECT_FALSE(v->isAnimating());
}

TEST_F(ImmersiveNowPlayingViewGuiTest, RepaintsBetweenGradientFramesCopyTheSceneInsteadOfDrawingItAgain) {
    const Track track = encodedTrack("scene", {{"TITLE", "Scene"}}, true);
    ASSERT_TRUE(playAndShow(track));
    ASSERT_FALSE(nowPlaying->artwork().isNull());
    auto v = view();
    // Paints the whole view once, so that the count taken next already includes the scene of the
    // present frame.
    v->repaint();
    const int renders = v->sceneRenderCount();
    EXPECT_GE(renders, 1);
    // Posted repaints only, no timers: the gradient stays on its frame.
    for (QWidget* part : {static_cast<QWidget*>(v->elapsedLabel()), static_cast<QWidget*>(v->positionSlider()),
                          static_cast<QWidget*>(v->titleLabel()), static_cast<QWidget*>(v->lyricsScrollArea())}) {
        // A part that does not fill its own background makes the view behind it paint that piece
        // as well. The piece has to come from the scene already drawn, so the count may not rise.
        part->update();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(v->sceneRenderCount(), renders);
    // Reads the window off the screen, as the partial repaints left it, and compares it with a
    // complete new drawing. A piece copied from the wrong place, even by one pixel, could make the
    // two images differ.
    const QImage shown = v->screen()->grabWindow(v->winId()).toImage();
    EXPECT_EQ(shown, v->grab().toImage()) << "the copied pieces line up with the window drawn whole";
    Polling::runFor(ImmersiveNowPlayingView::frameIntervalMs * 4);
    EXPECT_GT(v->sceneRenderCount(), renders) << "a new gradient frame draws the scene again";
}

} // namespace
