// The control bar over the real player, queue and now-playing mirror (offline output).
#include "PlayerViewsFixture.h"

#include "shared/Formatting.h"
#include "ui/Symbols.h"
#include "views/player/TrackInfoView.h"
#include "views/player/PlayerControlBar.h"
#include "views/player/SeekArea.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace player_fixture;

namespace {

// Drives a live bar with synthetic mouse events and compares two sides: what the player or the
// queue now holds, and what the bar's labels, tooltips and symbols show. An action is followed by
// settleViews(), because the bar learns of changes through notices that must be delivered before
// it is read. Seeks are counted from the recorded notices, and taking them empties the record, so
// it is drained before the action that is to be measured. A bar is local to its test and is
// therefore gone before TearDown() destroys the managers it was given.
class PlayerControlBarGuiTest : public PlayerViewsFixture {
protected:
    // The events are processed once after show() so that the layout has run: the tests work out
    // click points from child widths and the knob's rectangle, which mean nothing before that.
    std::unique_ptr<PlayerControlBar> makeBar() {
        auto bar = std::make_unique<PlayerControlBar>(services());
        bar->resize(1100, PlayerControlBar::barHeight);
        bar->show();
        QApplication::processEvents();
        return bar;
    }

    // Counts the recorded time notices and empties the record in doing so: a second call straight
    // afterwards gives 0, and entries of other kinds are dropped too.
    int timeNotices() {
        int n = 0;
        for (const QString& entry : notices.take()) {
            n += entry.startsWith("time:") ? 1 : 0;
        }
        return n;
    }

    // A paused 200 s track, so only seeks move the position.
    Track pausedLongTrack() {
        const QString file = longFile();
        EXPECT_FALSE(file.isEmpty());
        // The stored length is given as 200 s, because the default is that of the short tone and
        // would not match this file.
        const Track track = libraryTrack("long", "Album", "Artist", std::nullopt, file, 200.0);
        player().playTrack(track);
        settleViews();
        // The length is published with the first progress tick.
        EXPECT_TRUE(waitUntil([&] { return progress->duration() == 200.0; }));
        // Pausing waits until the length is known, since it arrives with a tick of the playing
        // track and the seek tests need it to turn a place on the bar into seconds.
        player().pause();
        settleViews();
        // Starting and pausing leave notices of their own; dropping them lets the next
        // timeNotices() count just the test's seeks.
        notices.take();
        return track;
    }
};

// Each click moves one mode on from where the last one left it, so the order of the steps matters
// and the third click is back at the start. Off and All share the symbol "repeat", which leaves
// the tooltip and the accessible name to tell them apart.
TEST_F(PlayerControlBarGuiTest, RepeatCyclesOffAllOneOffWithItsTooltipsAndSymbols) {
    auto bar = makeBar();
    QToolButton* repeat = bar->repeatButton();
    EXPECT_EQ(repeat->toolTip(), "Repeat: Off");
    struct Step {
        RepeatMode mode;
        const char* tooltip;
        const char* accessible;
        const char* symbol;
    };
    const Step steps[] = {{RepeatMode::All, "Repeat: All", "Repeat all", "repeat"},
                          {RepeatMode::One, "Repeat: One", "Repeat one", "repeat.1"},
                          {RepeatMode::Off, "Repeat: Off", "Repeat off", "repeat"}};
    for (const Step& step : steps) {
        QTest::mouseClick(repeat, Qt::LeftButton);
        settleViews();
        EXPECT_EQ(queue.repeatMode(), step.mode);
        EXPECT_EQ(repeat->toolTip(), step.tooltip);
        EXPECT_EQ(repeat->accessibleName(), step.accessible);
        EXPECT_EQ(Symbols::symbolName(repeat), step.symbol);
    }
}

// Shuffle belongs to the queue and not to a track, so it must work while the queue is empty. The
// second click proves that the button toggles and does not merely switch on.
TEST_F(PlayerControlBarGuiTest, ShuffleTogglesTheQueueWithoutATrack) {
    auto bar = makeBar();
    EXPECT_EQ(bar->shuffleButton()->toolTip(), "Shuffle: Off");
    QTest::mouseClick(bar->shuffleButton(), Qt::LeftButton);
    settleViews();
    EXPECT_TRUE(queue.isShuffleEnabled());
    EXPECT_EQ(bar->shuffleButton()->toolTip(), "Shuffle: On");
    EXPECT_EQ(bar->shuffleButton()->accessibleName(), "Shuffle on");
    QTest::mouseClick(bar->shuffleButton(), Qt::LeftButton);
    settleViews();
    EXPECT_FALSE(queue.isShuffleEnabled());
}

// A boundary value belongs to the louder step: 0.33f already shows two waves and 0.66f three. Zero
// shows the slashed speaker even when not muted, and the muted flag wins over the volume, as with
// 0.8f in the last row.
TEST_F(PlayerControlBarGuiTest, VolumeIconFollowsTheThresholdsInSinglePrecision) {
    struct Case {
        bool muted;
        float volume;
        const char* symbol;
    };
    const Case cases[] = {{false, 0.0f, "speaker.slash.fill"},   {false, 0.2f, "speaker.wave.1.fill"},
                          {false, 0.33f, "speaker.wave.2.fill"}, {false, 0.5f, "speaker.wave.2.fill"},
                          {false, 0.66f, "speaker.wave.3.fill"}, {false, 1.0f, "speaker.wave.3.fill"},
                          {true, 0.8f, "speaker.slash.fill"}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerControlBar::volumeIconName(c.muted, c.volume), c.symbol) << c.volume << " " << c.muted;
    }
}

// Muting sets the player's volume to 0 and keeps the level from just before, which the next click
// restores. The slider counts in thousandths, so 300 stands for a volume of 0.3.
TEST_F(PlayerControlBarGuiTest, MuteRemembersTheVolumeAndTheSliderReleasesIt) {
    auto bar = makeBar();
    EXPECT_EQ(bar->volumeSlider()->toolTip(), "Volume: 80%");
    EXPECT_EQ(bar->volumeSlider()->accessibleDescription(), "80 percent");
    // The level is set on the player and differs from the initial 80%, so getting 0.6 back shows
    // that mute remembers the level at the time of the click and not the one the bar started with.
    player().setVolume(0.6f);
    settleViews();

    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    EXPECT_FLOAT_EQ(player().volume(), 0.0f);
    EXPECT_TRUE(bar->isMuted());
    EXPECT_EQ(bar->muteButton()->toolTip(), "Unmute");
    EXPECT_EQ(Symbols::symbolName(bar->muteButton()), "speaker.slash.fill");
    EXPECT_EQ(bar->volumeSlider()->value(), 0);

    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    EXPECT_FLOAT_EQ(player().volume(), 0.6f);
    EXPECT_FALSE(bar->isMuted());
    EXPECT_EQ(bar->muteButton()->toolTip(), "Mute");
    EXPECT_EQ(bar->volumeSlider()->toolTip(), "Volume: 60%");

    // Muted, then the knob moved up: unmuted at the new level, which a later mute remembers.
    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    bar->volumeSlider()->setValue(300); // as the user's drag sets it
    settleViews();
    EXPECT_FALSE(bar->isMuted());
    // The level has passed through the slider's whole number, so it is compared with a tolerance
    // and not as an exact float. At 0.3 it lies below the 0.33 boundary, hence the single wave.
    EXPECT_NEAR(player().volume(), 0.3f, 1e-6);
    EXPECT_EQ(Symbols::symbolName(bar->muteButton()), "speaker.wave.1.fill");
    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    // The remembered level is now 0.3 and no longer the 0.6 of the first mute.
    EXPECT_NEAR(bar->previousVolume(), 0.3f, 1e-6);
}

TEST_F(PlayerControlBarGuiTest, AClickOnTheVolumeBarJumpsToTheClickInOneChange) {
    auto bar = makeBar();
    QSlider* volume = bar->volumeSlider();
    ASSERT_EQ(volume->value(), 800);
    // QSlider keeps its own initStyleOption() protected, so the option is filled by hand with what
    // the style needs to place the groove.
    QStyleOptionSlider option;
    option.initFrom(volume);
    option.orientation = Qt::Horizontal;
    option.minimum = volume->minimum();
    option.maximum = volume->maximum();
    option.sliderPosition = volume->value();
    const QRect groove =
        volume->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, volume);
    // From 80% the first click moves the knob down to about 25% and the second moves it up to
    // about 50%, so both directions are covered.
    for (const double at : {0.25, 0.5}) {
        // A new spy for each click starts its count at zero.
        QSignalSpy changes(volume, &QSlider::valueChanged);
        QTest::mouseClick(
            volume, Qt::LeftButton, {},
            QPoint(groove.left() + int(std::lround(groove.width() * at)), volume->height() / 2));
        settleViews();
        EXPECT_EQ(changes.count(), 1) << "one change, not a ramp of steps, at " << at;
        // The tolerance is wide because the bar is short: on a groove of 100 pixels, 0.08 is 8
        // pixels.
        EXPECT_NEAR(player().volume(), at, 0.08) << "the click's place on the groove, at " << at;
    }
}

// The mute is a state of the bar and is not derived from the volume: at 0.5 the icon would
// otherwise show two waves. The outside change does not replace the remembered level either, so
// unmuting returns to the 0.8 from before the mute and not to 0.5.
TEST_F(PlayerControlBarGuiTest, AVolumeChangedElsewhereWhileMutedKeepsTheMute) {
    auto bar = makeBar();
    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    player().setVolume(0.5f); // the menu, the remote or a script
    settleViews();
    EXPECT_TRUE(bar->isMuted());
    EXPECT_EQ(Symbols::symbolName(bar->muteButton()), "speaker.slash.fill");
    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    EXPECT_FLOAT_EQ(player().volume(), 0.8f);
}

TEST_F(PlayerControlBarGuiTest, WithoutATrackTheTransportIsDisabledAndTheTimesReadZero) {
    auto bar = makeBar();
    for (QToolButton* button : {bar->previousButton(), bar->playPauseButton(), bar->nextButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    // These two act on the queue's modes, which exist without a track.
    EXPECT_TRUE(bar->shuffleButton()->isEnabled());
    EXPECT_TRUE(bar->repeatButton()->isEnabled());
    EXPECT_EQ(bar->elapsedLabel()->text(), "0:00");
    EXPECT_EQ(bar->lengthLabel()->text(), "0:00");
    // The slider counts milliseconds, and its range keeps this small width when the length is
    // zero.
    EXPECT_EQ(bar->seekSlider()->maximum(), 10); // 0.01 s
    EXPECT_EQ(Symbols::symbolName(bar->playPauseButton()), "play.circle.fill");
    EXPECT_EQ(bar->playPauseButton()->toolTip(), "Play");

    const Track a = libraryTrack("a");
    // Nothing is played here; filling the queue is enough to enable the transport.
    queue.setQueue({a}, 0);
    settleViews();
    // The queue's current entry is the published current track: the transport is offered.
    for (QToolButton* button : {bar->previousButton(), bar->playPauseButton(), bar->nextButton()}) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
}

// The clicks build on each other: play starts a, next goes to b, previous returns to a. Playback
// carries on through both changes, so the last click on the same button pauses.
TEST_F(PlayerControlBarGuiTest, PlayPauseNextAndPreviousDriveThePlayer) {
    auto bar = makeBar();
    const Track a = libraryTrack("a"), b = libraryTrack("b");
    queue.setQueue({a, b}, 0);
    settleViews();
    QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(bar->playPauseButton()->toolTip(), "Pause");
    EXPECT_EQ(bar->playPauseButton()->accessibleName(), "Pause");
    EXPECT_EQ(Symbols::symbolName(bar->playPauseButton()), "pause.circle.fill");
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(player().currentTrack()->id, b.id);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(player().currentTrack()->id, a.id);
    QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(player().playbackState(), PlaybackState::paused);
    EXPECT_EQ(bar->playPauseButton()->toolTip(), "Play");
}

TEST_F(PlayerControlBarGuiTest, AClickAtThreeQuartersOfTheSeekAreaSeeksThereAtOnce) {
    auto bar = makeBar();
    pausedLongTrack();
    EXPECT_EQ(bar->lengthLabel()->text(), "3:20");
    SeekArea* area = bar->seekArea();
    // The division drops the fraction of a pixel, so the exact target is worked out from this
    // point further down. With a width of 401, x is 300 and the target 149.6 s, which still passes
    // the looser check against 150.
    const QPoint at(area->width() * 3 / 4, area->height() / 2);
    // A press on the knob would begin a drag, so the point has to lie off it for this to count as
    // a click.
    ASSERT_FALSE(area->knobRect().contains(at));
    mouse(bar->seekSlider(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(bar->seekSlider(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    settleViews();
    EXPECT_FALSE(bar->isSeeking());
    const double expected = 200.0 * at.x() / area->width();
    EXPECT_NEAR(player().currentPosition(), expected, 0.05);
    EXPECT_NEAR(player().currentPosition(), 150.0, 0.5);
    // The press and the release together make one seek, not one each.
    EXPECT_EQ(timeNotices(), 1);
    EXPECT_EQ(bar->elapsedLabel()->text(), formatDuration(expected));
    // The spoken seconds are cut to a whole number, not rounded.
    EXPECT_EQ(bar->seekSlider()->accessibleDescription(),
              QString("%1 seconds of 200 seconds").arg(int(progress->currentTime())));

    // The area's two edges: the start and the full length.
    bar->seekToClick(0, area->width());
    settleViews();
    EXPECT_NEAR(player().currentPosition(), 0.0, 0.05);
    // A place left of the area is held at the start and gives no negative position.
    bar->seekToClick(-20, area->width());
    settleViews();
    EXPECT_NEAR(player().currentPosition(), 0.0, 0.05);
}

// While the knob is held, the bar shows its own position and leaves the player alone; the release
// hands that position over in a single seek. The track is paused, so no playback adds time notices
// to the count.
TEST_F(PlayerControlBarGuiTest, ADragSendsOneSeekOnReleaseAndTheTicksDoNotMoveTheKnob) {
    auto bar = makeBar();
    pausedLongTrack();
    QSlider* slider = bar->seekSlider();
    SeekArea* area = bar->seekArea();
    const QPoint knob = area->knobRect().center();
    mouse(slider, QEvent::MouseButtonPress, knob, Qt::LeftButton);
    ASSERT_TRUE(bar->isSeeking());
    // The steps of 7 pixels may end up to 6 pixels short of the middle, so the drag's result is
    // read from the bar afterwards and only roughly checked against 60 s, well below the middle's
    // 100 s.
    for (int x = knob.x(); x <= area->width() / 2; x += 7) {
        mouse(slider, QEvent::MouseMove, QPoint(x, knob.y()), Qt::LeftButton);
        QApplication::processEvents();
    }
    settleViews();
    EXPECT_EQ(timeNotices(), 0) << "nothing is sent while dragging";
    const double dragged = bar->seekPosition();
    EXPECT_GT(dragged, 60.0);
    EXPECT_EQ(bar->elapsedLabel()->text(), formatDuration(dragged));
    EXPECT_EQ(bar->lengthLabel()->text(), "3:20");
    // A progress notice while the knob is held moves neither the knob nor the time.
    const int held = slider->value();
    // Refreshing and then posting the notice stands in for a tick arriving in the middle of the
    // drag.
    progress->refresh();
    NotificationCenter::defaultCenter().post(Notifications::playbackTimeChanged, {}, {});
    QApplication::processEvents();
    EXPECT_EQ(slider->value(), held);
    EXPECT_EQ(bar->elapsedLabel()->text(), formatDuration(dragged));
    notices.take(); // the notice posted here

    mouse(slider, QEvent::MouseButtonRelease, QPoint(area->width() / 2, knob.y()), Qt::NoButton);
    settleViews();
    EXPECT_FALSE(bar->isSeeking());
    EXPECT_EQ(timeNotices(), 1);
    // The player is expected at the position held since the last move, not at one worked out from
    // the release point.
    EXPECT_NEAR(player().currentPosition(), dragged, 0.05);
}

TEST_F(PlayerControlBarGuiTest, ADragDoesNotOutliveItsTrack) {
    auto bar = makeBar();
    const Track first = pausedLongTrack();
    mouse(bar->seekSlider(), QEvent::MouseButtonPress, bar->seekArea()->knobRect().center(), Qt::LeftButton);
    ASSERT_TRUE(bar->isSeeking());
    const Track other = libraryTrack("other");
    player().playTrack(other);
    settleViews();
    // Pausing the new track stops its own progress, which would otherwise add time notices to the
    // count below.
    player().pause();
    settleViews();
    EXPECT_FALSE(bar->isSeeking());
    notices.take();
    // The button comes up after the track change has already ended the drag, so this release has
    // nothing left to send.
    mouse(bar->seekSlider(), QEvent::MouseButtonRelease, QPoint(bar->seekArea()->width() / 2, 8), Qt::NoButton);
    settleViews();
    EXPECT_EQ(timeNotices(), 0) << "the old track's drag sends no seek to the new one";
    // Were both tracks the same entry, the test would not have changed tracks at all.
    EXPECT_NE(first.id, other.id);
}

TEST_F(PlayerControlBarGuiTest, AProgressTickChangesTheTimesAndKnobWithoutALayoutPass) {
    auto bar = makeBar();
    const Track a = libraryTrack("a", "Album", "Artist");
    player().playTrack(a);
    settleViews();
    // Starting the track may itself cause layout work; it is flushed here so that it is not
    // counted against the ticks.
    QApplication::processEvents();

    // Installed on the application, this filter sees the events of all widgets, so it counts just
    // those of the bar and its descendants. It returns false to let each event go on to its
    // receiver.
    struct Counter : QObject {
        QWidget* root = nullptr;
        int layouts = 0;
        int geometry = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched->isWidgetType() &&
                (watched == root || root->isAncestorOf(static_cast<QWidget*>(watched)))) {
                layouts += event->type() == QEvent::LayoutRequest ? 1 : 0;
                geometry += event->type() == QEvent::Resize || event->type() == QEvent::Move ? 1 : 0;
            }
            return false;
        }
    } counter;
    // The root is set before the filter goes in, because the filter calls isAncestorOf() on it for
    // other widgets.
    counter.root = bar.get();
    qApp->installEventFilter(&counter);
    QStringList shown;
    for (int tick = 0; tick < 3; ++tick) {
        // Each pass renders one more second of output and then posts the tick, so the label should
        // step through 0:01, 0:02 and 0:03.
        render(1.0);
        NotificationCenter::defaultCenter().post(Notifications::playbackTimeChanged, {}, {});
        QApplication::processEvents();
        shown << bar->elapsedLabel()->text();
    }
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(shown, (QStringList{"0:01", "0:02", "0:03"}));
    // Three seconds played are 3000 on the millisecond slider, which shows that the knob moved
    // along with the label.
    EXPECT_GE(bar->seekSlider()->value(), 3000);
    EXPECT_EQ(counter.layouts, 0);
    EXPECT_EQ(counter.geometry, 0);
}

TEST_F(PlayerControlBarGuiTest, PanelButtonsCoupleTheTwoFlags) {
    auto bar = makeBar();
    bool showQueue = false;
    bool showNowPlaying = false;
    // The bar reaches the two flags through these getters and setters, so the test owns them and
    // can see exactly what a press writes.
    bar->setPanelFlags({[&] { return showQueue; }, [&](bool v) { showQueue = v; }, [&] { return showNowPlaying; },
                        [&](bool v) { showNowPlaying = v; }});
    struct Case {
        bool queueBefore, nowPlayingBefore;
        bool pressQueue;
        bool queueAfter, nowPlayingAfter;
    };
    const Case cases[] = {
        {true, true, false, false, false},   // hiding now playing hides the whole panel
        {false, false, true, true, true},    // showing the queue switches now playing on
        {true, true, true, false, true},     // hiding the queue leaves now playing in its place
        {false, false, false, false, true},  // now playing alone
        {false, true, true, true, true},
        {true, false, false, true, true},    // the queue stays; the flag beneath it comes on
    };
    for (const Case& c : cases) {
        showQueue = c.queueBefore;
        showNowPlaying = c.nowPlayingBefore;
        // The flags were changed behind the bar's back, so its buttons have to read them again
        // before the press.
        bar->refreshPanelButtons();
        (c.pressQueue ? bar->queueButton() : bar->nowPlayingButton())->click();
        EXPECT_EQ(showQueue, c.queueAfter) << c.queueBefore << c.nowPlayingBefore << c.pressQueue;
        EXPECT_EQ(showNowPlaying, c.nowPlayingAfter) << c.queueBefore << c.nowPlayingBefore << c.pressQueue;
        // No refresh follows the press: the button has to update its own text from the flags it
        // has just written.
        EXPECT_EQ(bar->queueButton()->toolTip(), showQueue ? "Hide Queue" : "Show Queue");
        EXPECT_EQ(bar->queueButton()->accessibleName(), showQueue ? "Hide queue" : "Show queue");
        EXPECT_EQ(bar->nowPlayingButton()->toolTip(), showNowPlaying ? "Hide Now Playing" : "Show Now Playing");
    }
}

// The seek and volume sliders sit inside container widgets, so places 7 and 9 are checked by
// ancestry and not by identity.
TEST_F(PlayerControlBarGuiTest, TheTwelveChildrenStandInOrder) {
    auto bar = makeBar();
    QList<QWidget*> order;
    for (int i = 0; i < bar->layout()->count(); ++i) {
        order << bar->layout()->itemAt(i)->widget();
    }
    ASSERT_EQ(order.size(), 12);
    EXPECT_EQ(order[0], static_cast<QWidget*>(bar->trackInfo()));
    EXPECT_EQ(order[2], bar->shuffleButton());
    EXPECT_EQ(order[3], bar->previousButton());
    EXPECT_EQ(order[4], bar->playPauseButton());
    EXPECT_EQ(order[5], bar->nextButton());
    EXPECT_EQ(order[6], bar->repeatButton());
    EXPECT_TRUE(order[7]->isAncestorOf(bar->seekSlider()));
    EXPECT_TRUE(order[9]->isAncestorOf(bar->volumeSlider()));
    EXPECT_EQ(order[10], bar->nowPlayingButton());
    EXPECT_EQ(order[11], bar->queueButton());
    EXPECT_EQ(bar->height(), 60);
    // The volume slider has to stay between 60 and 100 pixels even in a bar 1100 pixels wide.
    EXPECT_GE(bar->volumeSlider()->width(), 60);
    EXPECT_LE(bar->volumeSlider()->width(), 100);
    EXPECT_EQ(bar->previousButton()->toolTip(), "Previous Track");
    EXPECT_EQ(bar->nextButton()->accessibleName(), "Next track");
}

} // namespace
