// The now-playing panel over the real now-playing state: what it shows for a track, its rating,
// its artwork menu and its lyrics states.
#include "PlayerViewsFixture.h"

#include "models/Album.h"
#include "models/Artist.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/Polling.h"
#include "ui/Spinner.h"
#include "ui/StarRatingView.h"
#include "views/player/NowPlayingArtworkView.h"
#include "views/player/NowPlayingLyricsSection.h"
#include "views/player/NowPlayingView.h"
#include "views/player/SyncedLyricsView.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Makes a menu comparable in one step. Separators become "-", so a test checks the order and the
// grouping along with the texts.
QStringList itemTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Compares the whole text, so "Choose Artwork..." needs its three dots, and gives the first match
// or null.
QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Notices of one name, with their objects.
struct Posted {
    QObject owner;
    // Kept in the order of posting. An unchanged size is how a test sees that nothing more was
    // posted.
    QList<QVariant> objects;
    explicit Posted(const QString& name) {
        // The callback holds this object's address, so a Posted has to stay where it was made. Its
        // QObject member sees to that, since it can be neither copied nor moved.
        NotificationCenter::defaultCenter().addObserver(
            &owner, name, [this](const Notification& n) { objects << n.object; });
    }
};

// The tests usually make the panel first, then play a track that trackWith() has put in the
// library, and read the panel's widgets or the database afterwards.
class NowPlayingViewGuiTest : public PlayerViewsFixture {
protected:
    // Shown and laid out before it is returned, because the tests ask for isVisible(), which is
    // false in a window not shown, and click at computed positions.
    std::unique_ptr<NowPlayingView> panel() {
        auto view = std::make_unique<NowPlayingView>(services());
        view->resize(280, 800);
        view->show();
        QApplication::processEvents();
        return view;
    }

    // Stores a track whose album and artists may be missing and returns the row as read back, with
    // the ids the library gave it. Names have to differ within a test: the file path is built from
    // the name, and QFile::copy() does not overwrite a file.
    Track trackWith(const QString& name, std::optional<QString> album, std::optional<QString> artist,
                    std::optional<QString> albumArtist = std::nullopt) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.filePath = dir.filePath(name + ".flac");
        QFile::copy(sourceFile, m.filePath);
        m.album = std::move(album);
        m.artist = std::move(artist);
        m.albumArtist = std::move(albumArtist);
        m.duration = kFileSeconds;
        m.sampleRate = kRate;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }

    // Three lines, at 1, 3 and 5 seconds.
    Track trackWithTimedLyrics(const QString& name) {
        const Track track = trackWith(name, QString("A"), QString("B"));
        // Written straight into the row. The track is then read again, because the copy from
        // trackWith() was made before the change and does not hold these lyrics.
        EXPECT_TRUE(library.db().execute(
            "UPDATE tracks SET lyrics = ? WHERE id = ?",
            {QStringLiteral("[00:01.00] one\n[00:03.00] two\n[00:05.00] three"), track.id}));
        return TrackDAO(library.db()).getTrack(track.id).value();
    }

    // Clicks the middle of a star, counted from 1. Each star takes up its size and one gap: with
    // stars of 16 pixels the third begins at 2 * (16 + kSpacing), and the click falls 8 pixels
    // further on.
    void clickStar(StarRatingView* stars, int star) {
        const int size = stars->starSize();
        QTest::mouseClick(
            stars, Qt::LeftButton, {},
            QPoint((star - 1) * (size + StarRatingView::kSpacing) + size / 2, stars->height() / 2));
    }
};

TEST_F(NowPlayingViewGuiTest, WithoutATrackOnlyThePlaceholderShows) {
    auto view = panel();
    EXPECT_TRUE(view->showsPlaceholder());
    EXPECT_EQ(view->makeContextMenu(), nullptr);
    QStringList texts;
    // Hidden labels are left out, since a text that exists but cannot be seen would prove nothing.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    EXPECT_TRUE(texts.contains("No Track Playing"));
    EXPECT_TRUE(texts.contains("Select a track to start playing"));
    // Most starts show no track: the track's face waits for the first one.
    EXPECT_EQ(view->findChild<QLabel*>("nowPlayingTitle"), nullptr);
}

// The track's face made for a panel that opens while a track plays: it shows the track, its lyrics
// and the position at once, and follows the player from then on.
TEST_F(NowPlayingViewGuiTest, APanelOpenedDuringATrackShowsItWithItsLyricsAndPosition) {
    // This panel is only there while the track starts. The one under test is made further down,
    // with the track already loaded and paused at 3.5 s, so it has no track change to react to and
    // must fetch everything itself.
    auto first = panel();
    ASSERT_TRUE(playAndShow(trackWithTimedLyrics("opened late")));
    player().pause();
    settle();
    seekAndSettle(3.5);

    auto view = panel();
    EXPECT_FALSE(view->showsPlaceholder());
    EXPECT_EQ(view->titleLabel()->text(), "opened late");
    EXPECT_TRUE(view->titleLabel()->isVisible());
    SyncedLyricsView* lyrics = view->lyricsSection()->lyricsView();
    ASSERT_EQ(view->lyricsSection()->body(), NowPlayingLyricsSection::Body::lyrics);
    ASSERT_TRUE(lyrics->isSynced());
    // The lines begin at 1, 3 and 5 s, so 3.5 s lies in the second, index 1. No seek has happened
    // since this panel was made; the one to 5.5 s then shows that it also follows.
    EXPECT_EQ(lyrics->currentLineIndex(), 1);
    seekAndSettle(5.5);
    EXPECT_EQ(lyrics->currentLineIndex(), 2);
}

TEST_F(NowPlayingViewGuiTest, TheTrackDetailsWithTheirLabels) {
    Track track =
        trackWith("details", QString("Blue Train"), QString("Track Artist"), QString("Album Artist"));
    // trackWith() takes no year, so it is set in the row and the track read again before it is
    // played.
    ASSERT_TRUE(library.db().execute("UPDATE tracks SET year = 2019 WHERE id = ?", {track.id}));
    track = TrackDAO(library.db()).getTrack(track.id).value();
    auto view = panel();
    ASSERT_TRUE(playAndShow(track));
    EXPECT_FALSE(view->showsPlaceholder());
    EXPECT_EQ(view->titleLabel()->text(), "details");
    EXPECT_EQ(view->titleLabel()->accessibleName(), "Track title: details");
    EXPECT_EQ(view->artistLabel()->text(), "Album Artist"); // the album artist wins
    EXPECT_EQ(view->artistLabel()->accessibleName(), "Artist: Album Artist");
    EXPECT_EQ(view->albumLabel()->text(), "Blue Train");
    EXPECT_TRUE(view->albumLabel()->font().italic());
    EXPECT_EQ(view->yearLabel()->text(), "2019"); // no grouping separator
    EXPECT_EQ(view->yearLabel()->accessibleName(), "Year: 2019");
    EXPECT_FALSE(view->genreLabel()->isVisible());
    EXPECT_EQ(view->artworkView()->accessibleName(), "No artwork available");

    // Played in the same panel, so anything left over from the first track, such as its album or
    // year, would show up here.
    const Track bare = trackWith("bare", std::nullopt, std::nullopt);
    ASSERT_TRUE(playAndShow(bare));
    EXPECT_EQ(view->artistLabel()->text(), "Unknown Artist");
    EXPECT_FALSE(view->albumLabel()->isVisible());
    EXPECT_FALSE(view->yearLabel()->isVisible());
}

TEST_F(NowPlayingViewGuiTest, AStarClickIsStoredAndShownAndASecondClickOnItClearsIt) {
    const Track track = trackWith("rated", QString("A"), QString("B"));
    auto view = panel();
    ASSERT_TRUE(playAndShow(track));
    StarRatingView* stars = view->ratingView();
    ASSERT_TRUE(stars->isEnabled());
    EXPECT_EQ(stars->starSize(), 16);

    clickStar(stars, 3);
    EXPECT_EQ(scalar("SELECT rating FROM tracks WHERE id = ?", {track.id}), "3");
    // The stored value is read straight after the click, but the stars are given time to catch up.
    // The wait matters for the next step too: the second click has to meet stars that already show
    // 3 in order to clear them.
    ASSERT_TRUE(waitUntil([&] { return stars->rating() == 3; })) << "the stars show the stored rating";
    clickStar(stars, 3);
    // Asks for NULL by an expression, as scalar() gives text: "1" means that no rating is stored,
    // which a stored 0 would not give.
    EXPECT_EQ(scalar("SELECT rating IS NULL FROM tracks WHERE id = ?", {track.id}), "1");
    ASSERT_TRUE(waitUntil([&] { return !stars->rating().has_value(); }));
    clickStar(stars, 5);
    ASSERT_TRUE(waitUntil([&] { return stars->rating() == 5; }));
    EXPECT_EQ(scalar("SELECT rating FROM tracks WHERE id = ?", {track.id}), "5");
}

TEST_F(NowPlayingViewGuiTest, TheArtworkMenuGoesToTheLibraryRowsThatExist) {
    const Track track = trackWith("menu", QString("Kind of Blue"), QString("Miles"));
    // Stops the test here if the library made no rows: the "Go to" items depend on both ids, and
    // the ids are dereferenced below.
    ASSERT_TRUE(track.albumId && track.artistId);
    auto view = panel();
    ASSERT_TRUE(playAndShow(track));
    std::unique_ptr<QMenu> menu = view->makeContextMenu();
    EXPECT_EQ(itemTexts(*menu),
              (QStringList{"Go to Artist", "Go to Album", "-", "Add to Favorites", "Show in File Manager"}));

    // Both have to be in place before an item is triggered, since they record only what is posted
    // from then on.
    Posted albums(Notifications::navigateToAlbum);
    Posted artists(Notifications::navigateToArtist);
    item(*menu, "Go to Album")->trigger();
    ASSERT_EQ(albums.objects.size(), 1);
    EXPECT_EQ(albums.objects[0].value<Album>().id, *track.albumId);
    EXPECT_EQ(albums.objects[0].value<Album>().title, "Kind of Blue");
    item(*menu, "Go to Artist")->trigger();
    ASSERT_EQ(artists.objects.size(), 1);
    EXPECT_EQ(artists.objects[0].value<Artist>().name, "Miles");

    // A row that is gone by then: nothing is posted.
    NowPlayingView::goToAlbum(library.db(), *track.albumId + 1000);
    NowPlayingView::goToArtist(library.db(), *track.artistId + 1000);
    // Still the one notice each from the menu, as ids raised by 1000 match no row in this small
    // library.
    EXPECT_EQ(albums.objects.size(), 1);
    EXPECT_EQ(artists.objects.size(), 1);

    item(*menu, "Add to Favorites")->trigger();
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->currentTrack()->isFavorite; }));
    // A new menu is made from the changed state. Index 3 is the favourites item: two "Go to" items
    // and the separator come before it.
    EXPECT_EQ(itemTexts(*view->makeContextMenu())[3], "Remove from Favorites");
}

TEST_F(NowPlayingViewGuiTest, ChooseArtworkOpensThePickerForTheStoredAlbumOfALibraryTrack) {
    const Track track = trackWith("chooser", QString("Kind of Blue"), QString("Miles"));
    QList<std::int64_t> chosen;
    // The panel takes its services when it is built, so chooseArtwork is set on them first and
    // panel() cannot be used. With it the menu gains a separator and "Choose Artwork..." at its
    // end.
    AppServices s = services();
    s.chooseArtwork = [&](const Album& a) { chosen << a.id; };
    auto view = std::make_unique<NowPlayingView>(s);
    view->resize(280, 800);
    view->show();
    ASSERT_TRUE(playAndShow(track));
    std::unique_ptr<QMenu> menu = view->makeContextMenu();
    EXPECT_EQ(itemTexts(*menu), (QStringList{"Go to Artist", "Go to Album", "-", "Add to Favorites",
                                             "Show in File Manager", "-", "Choose Artwork..."}));
    item(*menu, "Choose Artwork...")->trigger();
    EXPECT_EQ(chosen, QList<std::int64_t>{*track.albumId});

    // The album gone by the time the item is chosen: nothing opens.
    library.sqlite3(QString("DELETE FROM albums WHERE id = %1").arg(*track.albumId));
    // The same menu, made while the album was still there. The album is looked up when the item is
    // chosen, not when the menu is built, so the missing row is noticed.
    item(*menu, "Choose Artwork...")->trigger();
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(NowPlayingViewGuiTest, WithoutLibraryRowsTheMenuKeepsOnlyWhatStillApplies) {
    const Track loose = trackWith("loose", std::nullopt, std::nullopt);
    // Without an album or artist tag the library sets neither id, which is what leaves the two "Go
    // to" items out.
    ASSERT_FALSE(loose.albumId || loose.artistId);
    auto view = panel();
    ASSERT_TRUE(playAndShow(loose));
    EXPECT_EQ(itemTexts(*view->makeContextMenu()),
              (QStringList{"-", "Add to Favorites", "Show in File Manager"}));

    // A file opened from outside the library: nothing to go to, rate or mark, whatever ids it holds.
    Track outside = loose;
    // The negative id puts the track outside the library. The artist and album ids are filled in
    // on purpose, to show that they alone do not bring the "Go to" items back.
    outside.id = -4;
    outside.artistId = loose.id;
    outside.albumId = loose.id;
    ASSERT_TRUE(playAndShow(outside));
    std::unique_ptr<QMenu> menu = view->makeContextMenu();
    EXPECT_EQ(itemTexts(*menu), (QStringList{"-", "Add to Favorites", "Show in File Manager"}));
    // The favourites item stays in its place but is disabled, as there is no row to mark. Showing
    // the file needs only its path, so that item stays enabled.
    EXPECT_FALSE(item(*menu, "Add to Favorites")->isEnabled());
    EXPECT_TRUE(item(*menu, "Show in File Manager")->isEnabled());
    EXPECT_FALSE(view->ratingView()->isEnabled());
}

TEST_F(NowPlayingViewGuiTest, TheLyricsSectionFollowsTheLyricsState) {
    const Track plain = trackWith("no-lyrics", QString("A"), QString("B"));
    auto view = panel();
    ASSERT_TRUE(playAndShow(plain));
    NowPlayingLyricsSection* section = view->lyricsSection();
    // The service knows none and the file has none.
    ASSERT_EQ(section->body(), NowPlayingLyricsSection::Body::failed);
    EXPECT_EQ(section->failureLabel()->text(), "No lyrics found");
    EXPECT_TRUE(section->retryButton()->isVisible());

    // "Retry" asks the service again, and the loading state wins while it does.
    const auto asked = server.requests().size();
    server.setResponse("GET", "/api/get", {404, "{}", "application/json", {}, 600});
    QTest::mouseClick(section->retryButton(), Qt::LeftButton);
    // Checked straight after the click, with no wait in between: the section has to change to
    // loading at once, while the answer is still to come.
    EXPECT_EQ(section->body(), NowPlayingLyricsSection::Body::loading);
    EXPECT_TRUE(section->headerSpinner()->isVisible());
    EXPECT_FALSE(section->retryButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return section->body() == NowPlayingLyricsSection::Body::failed; }, 10000));
    // The body is failed both before and after the retry, so only the grown number of requests
    // proves that the service was asked again.
    EXPECT_GT(server.requests().size(), asked);

    // Lyrics from a tag are shown as text, markup and all.
    server.setResponse("GET", "/api/get", {404, "{}", "application/json", {}, 0});
    const Track sung = trackWith("sung", QString("A"), QString("B"));
    ASSERT_TRUE(library.db().execute("UPDATE tracks SET lyrics = ? WHERE id = ?",
                                     {QStringLiteral("<img src=x>\n<b>second</b>"), sung.id}));
    ASSERT_TRUE(playAndShow(TrackDAO(library.db()).getTrack(sung.id).value()));
    ASSERT_EQ(section->body(), NowPlayingLyricsSection::Body::lyrics);
    EXPECT_FALSE(section->retryButton()->isVisible());
    // The tags come back as typed. A QLabel left to choose the format itself could take such a
    // string for rich text and hide the markup, which is why the format is checked as well.
    EXPECT_EQ(section->lyricsView()->plainLabel()->text(), "<img src=x>\n<b>second</b>");
    EXPECT_EQ(section->lyricsView()->plainLabel()->textFormat(), Qt::PlainText);
}

TEST_F(NowPlayingViewGuiTest, APositionUpdateMovesTheHighlightAndNothingElse) {
    auto view = panel();
    ASSERT_TRUE(playAndShow(trackWithTimedLyrics("timed")));
    SyncedLyricsView* lyrics = view->lyricsSection()->lyricsView();
    ASSERT_TRUE(lyrics->isSynced());
    // Remembered before the seeks. Lines parsed anew would carry new ids, so an equal id at the
    // end means that the same lines are still in place.
    const QUuid id = lyrics->parsedLines().first().id;
    player().pause();
    settle();
    seekAndSettle(3.5);
    EXPECT_EQ(lyrics->currentLineIndex(), 1);
    seekAndSettle(0.2);
    // 0.2 s is before the first line at 1 s: no line is current then, and the result is empty
    // instead of index 0.
    EXPECT_EQ(lyrics->currentLineIndex(), std::nullopt);
    EXPECT_EQ(lyrics->parsedLines().first().id, id); // not parsed again
}

} // namespace
