// The mini player's content over the real player.
#include "PlayerViewsFixture.h"

#include "support/Polling.h"
#include "ui/Symbols.h"
#include "views/player/MiniPlayerView.h"
#include "views/player/MiniSeekBar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

class MiniPlayerViewGuiTest : public PlayerViewsFixture {
protected:
    // No size is set here, so the 300 by 76 that the tests check is the view's own.
    std::unique_ptr<MiniPlayerView> view() {
        auto v = std::make_unique<MiniPlayerView>(services());
        v->show();
        QApplication::processEvents();
        return v;
    }
};

TEST_F(MiniPlayerViewGuiTest, WithoutATrackNothingCanBePressed) {
    auto v = view();
    EXPECT_EQ(v->size(), QSize(300, 76));
    EXPECT_EQ(v->titleLabel()->text(), "Not Playing");
    EXPECT_EQ(v->artistLabel()->text(), "");
    EXPECT_EQ(Symbols::symbolName(v->artworkLabel()), "music.note");
    EXPECT_EQ(v->seekBar()->fraction(), 0);
    for (QToolButton* button : {v->previousButton(), v->playPauseButton(), v->nextButton()}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
}

TEST_F(MiniPlayerViewGuiTest, ATrackShowsItsAlbumArtistAndFollowsThePlayer) {
    AudioMetadata m = TestLibrary::metadata("mini", "Mini");
    m.filePath = dir.filePath("mini.flac");
    QFile::copy(sourceFile, m.filePath);
    m.artist = "Track Artist";
    m.albumArtist = "Album Artist";
    m.album = "Album";
    m.duration = kFileSeconds;
    const Track track = TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    // The view comes before the playback, so its texts can only be right if it follows the player;
    // reading the track once when it is built would not do.
    auto v = view();
    ASSERT_TRUE(playAndShow(track));
    EXPECT_EQ(v->titleLabel()->text(), "Mini");
    // Both names are set on the track, and the album artist is the one shown.
    EXPECT_EQ(v->artistLabel()->text(), "Album Artist");
    EXPECT_TRUE(v->playPauseButton()->isEnabled());
    EXPECT_EQ(Symbols::symbolName(v->playPauseButton()), "pause.fill");
    QTest::mouseClick(v->playPauseButton(), Qt::LeftButton);
    settle();
    // The symbol is read only once the now-playing state says paused, since that state may lag
    // behind the click.
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->playbackState() == PlaybackState::paused; }));
    EXPECT_EQ(Symbols::symbolName(v->playPauseButton()), "play.fill");
    seekAndSettle(kFileSeconds / 4);
    // A quarter of the length is 0.25; the tolerance leaves room for a seek that does not land
    // exactly there.
    EXPECT_NEAR(v->seekBar()->fraction(), 0.25, 0.01);
}

TEST_F(MiniPlayerViewGuiTest, ClicksOnTheBarSeekToTheirFractionAndWithoutALengthToTheStart) {
    const Track timed = addTrack("bar", std::nullopt, kFileSeconds);
    ASSERT_TRUE(playAndShow(timed));
    player().pause();
    settle();
    seekAndSettle(1);
    auto v = view();
    MiniSeekBar* bar = v->seekBar();
    const int y = bar->height() / 2;
    struct Case {
        int x;
        double sought;
    };
    for (const Case& c : {Case{bar->width() / 2, kFileSeconds / 2}, Case{-40, 0}, Case{bar->width() + 40, kFileSeconds}}) {
        (void)notices.take();
        // The press is kept on the bar, from 0 to width - 1, while the release uses x as it is.
        // For -40 that is a press at 0 and a release 40 pixels left of the bar, which has to seek
        // to the start; 40 pixels past the right end has to give the full length.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(std::clamp(c.x, 0, bar->width() - 1), y));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(c.x, y));
        settle();
        std::optional<double> sought;
        for (const QString& entry : notices.take()) {
            if (entry.startsWith("time:")) {
                sought = entry.mid(5).toDouble();
            }
        }
        // Without a seek the value is -1, which is more than 0.05 away from each target, so a
        // missing notice fails the check too.
        EXPECT_NEAR(sought.value_or(-1), c.sought, 0.05) << c.x;
    }

    const Track untimed = addTrack("untimed", std::nullopt, 0.0);
    ASSERT_TRUE(playAndShow(untimed));
    player().pause();
    settle();
    // Moves away from the start, so that the click has somewhere to come back from.
    seekAndSettle(3);
    (void)notices.take();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
    settle();
    // Half of a length of 0 is 0: the click still seeks, but to the start, and the bar stays
    // empty.
    EXPECT_TRUE(notices.take().contains("time:0.00"));
    EXPECT_EQ(bar->fraction(), 0);
}

TEST_F(MiniPlayerViewGuiTest, HoveringGrowsTheBar) {
    auto v = view();
    EXPECT_EQ(v->seekBar()->height(), MiniSeekBar::thinHeight);
    // Enter and leave are sent by hand, so the result does not hang on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(v.get(), &enter);
    // The height changes over growDurationMs; the extra 100 ms let the last step finish before it
    // is read.
    Polling::runFor(MiniSeekBar::growDurationMs + 100);
    EXPECT_TRUE(v->isHovering());
    EXPECT_EQ(v->seekBar()->height(), MiniSeekBar::thickHeight);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v.get(), &leave);
    Polling::runFor(MiniSeekBar::growDurationMs + 100);
    EXPECT_EQ(v->seekBar()->height(), MiniSeekBar::thinHeight);
    // The bar grows and shrinks within the view, whose own size has to stay the same.
    EXPECT_EQ(v->size(), QSize(300, 76));
}

} // namespace
