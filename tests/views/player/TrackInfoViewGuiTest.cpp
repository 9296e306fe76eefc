// The control bar's track information over the real player, queue, radio and now-playing mirror.
#include "PlayerViewsFixture.h"

#include "database/ExternalTrackDAO.h"
#include "playback/QueueTrackLoader.h"
#include "playback/RadioStation.h"
#include "ui/Symbols.h"
#include "views/player/TrackCoverView.h"
#include "views/player/TrackInfoView.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

class TrackInfoViewGuiTest : public PlayerViewsFixture {
protected:
    // The caller owns the view and keeps it as a local of the test, so it is destroyed before the
    // fixture's player, radio and now-playing mirror that it was built on.
    std::unique_ptr<TrackInfoView> makeView() {
        auto view = std::make_unique<TrackInfoView>(*nowPlaying, player(), radio.get());
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(TrackInfoViewGuiTest, WithoutATrackItShowsThePlaceholdersAndAnInertHeart) {
    auto view = makeView();
    EXPECT_EQ(view->titleLabel()->text(), "No track playing");
    EXPECT_EQ(view->artistLabel()->text(), "Unknown Artist");
    EXPECT_TRUE(view->badge()->isHidden());
    EXPECT_FALSE(view->cover()->showsArtwork());
    // The heart cannot be clicked without a track, yet it carries the same symbol and tooltip as
    // for a track that is not a favourite.
    EXPECT_FALSE(view->heartButton()->isEnabled());
    EXPECT_EQ(view->heartButton()->toolTip(), "Add to Favorites");
    EXPECT_EQ(Symbols::symbolName(view->heartButton()), "heart");
    EXPECT_TRUE(view->radioLine()->isHidden());
    EXPECT_EQ(view->cover()->accessibleName(), "Album artwork");
}

TEST_F(TrackInfoViewGuiTest, TagTextIsShownAsPlainTextAndTheHeartTogglesTheFavourite) {
    auto view = makeView();
    // The names hold tags and an entity, so a label that interpreted rich text would show
    // something else than the stored characters.
    const Track track = libraryTrack("<b>Bold</b> &amp; Co", QString("Album"), QString("<i>Band</i>"));
    player().playTrack(track);
    settleViews();
    EXPECT_EQ(view->titleLabel()->text(), "<b>Bold</b> &amp; Co");
    EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->artistLabel()->text(), "<i>Band</i>");
    EXPECT_EQ(view->artistLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->heartButton()->isEnabled());

    QTest::mouseClick(view->heartButton(), Qt::LeftButton);
    // The new state is awaited on the now-playing mirror, as it need not be there when the click
    // returns. The events processed after it let the view catch up before its heart is read.
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->currentTrack() && nowPlaying->currentTrack()->isFavorite; }));
    QApplication::processEvents();
    // Reads the table itself, to show that the click was stored and did not only change the
    // objects in memory.
    EXPECT_EQ(library.scalar("SELECT is_favorite FROM tracks WHERE id = ?", {track.id}), "1");
    EXPECT_EQ(view->heartButton()->toolTip(), "Remove from Favorites");
    EXPECT_EQ(Symbols::symbolName(view->heartButton()), "heart.fill");
    QTest::mouseClick(view->heartButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !nowPlaying->currentTrack()->isFavorite; }));
    QApplication::processEvents();
    EXPECT_EQ(view->heartButton()->toolTip(), "Add to Favorites");
    EXPECT_EQ(Symbols::symbolName(view->heartButton()), "heart");
}

TEST_F(TrackInfoViewGuiTest, AnOutsideFileOffersNoHeart) {
    auto view = makeView();
    AudioMetadata m = TestLibrary::metadata("outside", "Outside");
    m.filePath = dir.filePath("outside.flac");
    // The player opens the path it is given, so a real audio file has to stand there.
    QFile::copy(sourceFile, m.filePath);
    const std::int64_t external = ExternalTrackDAO(library.db()).addExternalTrack(m).value();
    // The loader is given an external track's id negated, so an id of 7 is asked for as -7.
    const QList<Track> loaded = QueueTrackLoader::load(library.db(), {-external});
    ASSERT_EQ(loaded.size(), 1);
    player().playTrack(loaded.front());
    settleViews();
    // Makes sure that a track is current, so that the disabled heart below is due to the kind of
    // track and not to the lack of one.
    ASSERT_TRUE(nowPlaying->currentTrack());
    EXPECT_EQ(view->titleLabel()->text(), "Outside");
    EXPECT_FALSE(view->heartButton()->isEnabled());
}

TEST_F(TrackInfoViewGuiTest, TheRadioLineFollowsTheStationWithoutAProgressTick) {
    auto view = makeView();
    // The station needs matching tracks in the library to play from, each with a file of its own.
    for (int i = 0; i < 6; ++i) {
        AudioMetadata m = TestLibrary::metadata(QString("jazz%1").arg(i), QString("Jazz %1").arg(i));
        m.filePath = dir.filePath(QString("jazz%1.flac").arg(i));
        QFile::copy(sourceFile, m.filePath);
        m.genre = "Jazz";
        m.duration = kFileSeconds;
        library.addTrack(m);
    }
    RadioStation station;
    for (const RadioStation& s : RadioStation::builtInStations()) {
        if (s.id == "jazz") {
            station = s;
        }
    }
    // The id stays empty when the loop finds no jazz station, and starting such a blank station
    // would test nothing.
    ASSERT_FALSE(station.id.isEmpty());
    radio->startStation(station);
    QApplication::processEvents(); // no time notice, no track change needed
    // isVisibleTo asks whether the line would be seen whenever the view is, so the answer does not
    // depend on the state of the window.
    EXPECT_TRUE(view->radioLine()->isVisibleTo(view.get()));
    EXPECT_EQ(view->stationLabel()->text(), station.name);
    radio->stopStation();
    QApplication::processEvents();
    EXPECT_FALSE(view->radioLine()->isVisibleTo(view.get()));
}

TEST_F(TrackInfoViewGuiTest, TheBadgeAndCoverFollowTheTrackAndOnlyATrackChangeAnimates) {
    auto view = makeView();
    const Track a = libraryTrack("a", QString("Album"), QString("Band")), b = libraryTrack("b");
    // Both tracks are queued because next() further down needs a second one to go to.
    queue.setQueue({a, b}, 0);
    player().playTrack(a);
    settleViews();
    EXPECT_FALSE(view->badge()->isHidden());
    EXPECT_EQ(view->badge()->text(), "FLAC 16/44.1");
    EXPECT_TRUE(view->cover()->isAnimating()) << "a new track fades in";
    // The first fade has to be over, otherwise the check after the artwork arrives could not tell
    // an old animation from a new one.
    ASSERT_TRUE(waitUntil([&] { return !view->cover()->isAnimating(); }));

    // The same track's artwork arriving later is shown at once.
    QImage cover(48, 48, QImage::Format_RGB32);
    cover.fill(Qt::blue);
    // Passing the id of the track already shown is what marks this as late artwork, which must not
    // fade.
    view->cover()->show(cover, a.id);
    EXPECT_TRUE(view->cover()->showsArtwork());
    EXPECT_FALSE(view->cover()->isAnimating());

    player().next();
    settleViews();
    EXPECT_EQ(view->titleLabel()->text(), "b");
    // The track id has changed from a to b, so this time the cover fades in again.
    EXPECT_TRUE(view->cover()->isAnimating());
}

} // namespace
