#include "views/browse/ArtistDetailView.h"

#include "app/DetailColumn.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/Divider.h"
#include "ui/Toast.h"
#include "views/browse/ArtistAlbumsSection.h"
#include "views/browse/ArtistSongsView.h"
#include "views/browse/DetailHeader.h"
#include "views/browse/TrackRow.h"
#include "BrowsePageFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ArtistDetailViewGuiTest : public BrowsePageFixture {
protected:
    std::unique_ptr<ArtistDetailView> make(const Artist& artist) {
        auto page = std::make_unique<ArtistDetailView>(services(), artist);
        page->resize(1000, 800);
        QObject::connect(page.get(), &ArtistDetailView::dataApplied, [this] { ++applied; });
        return page;
    }
    // Shown, with its first load applied.
    std::unique_ptr<ArtistDetailView> show(const Artist& artist) {
        auto page = make(artist);
        const int before = applied;
        page->show();
        EXPECT_TRUE(Polling::until([&] { return applied > before; }));
        return page;
    }
    void addAlbums(int count, const QString& artistName = "Nina") {
        for (int i = 0; i < count; ++i) {
            add({.title = artistName, .album = QString("Album %1").arg(i), .artist = artistName, .year = 2000 + i});
        }
    }

    int applied = 0;
};

QStringList rowTitles(const ArtistDetailView& page) {
    QStringList titles;
    for (const TrackRow* row : page.topTrackRows()) {
        titles << QString::number(row->index()) + ":" + row->track().title;
    }
    return titles;
}

} // namespace

TEST_F(ArtistDetailViewGuiTest, MoreThanSixAlbumsAreFoldedBehindAButton) {
    struct Case {
        int albums;
        bool button;
    };
    const Case cases[] = {{1, false}, {6, false}, {7, true}};
    for (const Case& c : cases) {
        const QString name = QString("Artist %1").arg(c.albums);
        addAlbums(c.albums, name);
        auto page = show(artist(name));
        ArtistAlbumsSection* section = page->albumsSection();
        EXPECT_TRUE(section->isVisible()) << c.albums;
        EXPECT_EQ(section->displayedAlbums().size(), std::min(c.albums, 6)) << c.albums;
        EXPECT_EQ(section->toggleButton()->isVisible(), c.button) << c.albums;
        EXPECT_EQ(page->header()->infoTexts().first(), c.albums == 1 ? "1 album" : QString("%1 albums").arg(c.albums));
        if (!c.button) {
            continue;
        }
        EXPECT_EQ(section->toggleButton()->text(), "Show All 7 Albums");
        // Newest year first.
        EXPECT_EQ(section->displayedAlbums().first().title, "Album 6");
        section->toggleButton()->click();
        EXPECT_EQ(section->displayedAlbums().size(), 7);
        EXPECT_EQ(section->toggleButton()->text(), "Show Less");
        // The choice outlives a reload.
        const int loads = applied;
        NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
        ASSERT_TRUE(Polling::until([&] { return applied > loads; }));
        EXPECT_EQ(section->displayedAlbums().size(), 7);
        section->toggleButton()->click();
        EXPECT_EQ(section->displayedAlbums().size(), 6);
        EXPECT_EQ(section->toggleButton()->text(), "Show All 7 Albums");
    }
}

TEST_F(ArtistDetailViewGuiTest, TopTracksAreThePlayedOnesMostPlayedFirstAtMostTen) {
    // Twelve played tracks over two albums; equal counts keep the load order (newer year first).
    for (int i = 1; i <= 12; ++i) {
        add({.title = QString("T%1").arg(i, 2, 10, QChar('0')), .album = i <= 6 ? "Old" : "New",
             .number = i, .year = i <= 6 ? 1990 : 2020, .playCount = i % 4 == 0 ? 9 : i});
    }
    add({.title = "Unplayed", .album = "New", .number = 99, .year = 2020});
    auto page = show(artist("Nina"));
    ASSERT_TRUE(page->topTracks());
    EXPECT_EQ(page->topTracks()->size(), 12);
    EXPECT_TRUE(page->topTracksSection()->isVisible());
    // Counts: 11 (11), 10 (10), then the 9s in load order: New's T08, T12, T09, then Old's T04.
    // Counts 11, 10, then the 9s in load order (New's T08, T09, T12, then Old's T04), then 7, 6, 5, 3.
    EXPECT_EQ(rowTitles(*page), (QStringList{"1:T11", "2:T10", "3:T08", "4:T09", "5:T12", "6:T04", "7:T07",
                                             "8:T06", "9:T05", "10:T03"}));
    EXPECT_EQ(page->topTracksSection()->findChildren<Divider*>().size(), 9);
}

TEST_F(ArtistDetailViewGuiTest, WithoutPlaysThereIsNoTopTracksSection) {
    add({.title = "A", .album = "One"});
    add({.title = "B", .album = "One", .playCount = 1});
    auto page = show(artist("Nina"));
    EXPECT_EQ(rowTitles(*page), QStringList{"1:B"});
    EXPECT_EQ(page->topTracksSection()->findChildren<Divider*>().size(), 0); // one row, no divider

    library.db().execute("UPDATE tracks SET play_count = 0");
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    ASSERT_TRUE(Polling::until([&] { return applied >= 2; }));
    EXPECT_FALSE(page->topTracks().has_value());
    EXPECT_FALSE(page->topTracksSection()->isVisible());
    EXPECT_TRUE(page->songs()->isVisible()); // "All Songs" is always there
}

TEST_F(ArtistDetailViewGuiTest, TheCountsLineBeforeAndAfterTheLoad) {
    add({.title = "A", .album = "One", .seconds = 3000});
    add({.title = "B", .album = "Two", .seconds = 930});
    Artist nina = artist("Nina");
    nina.trackCount = 5;
    auto page = make(nina);
    {
        DatabaseHold hold(library.db());
        page->show();
        QApplication::processEvents();
        EXPECT_EQ(page->state(), ArtistDetailView::State::loading);
        EXPECT_EQ(page->header()->infoTexts().join(' '), "0 albums • 5 tracks");
        // The buttons do nothing while nothing is loaded.
        page->header()->button(DetailHeader::Action::addToQueue)->click();
        EXPECT_FALSE(page->toast()->isVisible());
    }
    ASSERT_TRUE(Polling::until([&] { return applied == 1; }));
    EXPECT_EQ(page->state(), ArtistDetailView::State::sections);
    EXPECT_EQ(page->header()->infoTexts().join(' '), "2 albums • 2 tracks • 1:05:30");
    EXPECT_TRUE(queue.queue().isEmpty());
}

TEST_F(ArtistDetailViewGuiTest, AnArtistWithoutTracksSaysSoEvenWithAlbums) {
    add({.title = "A", .album = "One"});
    const Artist nina = artist("Nina");
    library.db().execute("DELETE FROM tracks");
    auto page = show(nina);
    EXPECT_EQ(page->state(), ArtistDetailView::State::empty);
    EXPECT_FALSE(page->tracksInfo());
    EXPECT_EQ(page->albums().size(), 1);
    auto* empty = page->findChild<QLabel*>("noTracks");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "No tracks found for this artist");
    EXPECT_FALSE(page->albumsSection()->isVisible());
    EXPECT_FALSE(page->songs()->isVisible());
}

TEST_F(ArtistDetailViewGuiTest, SavedTagEditsReloadThePageFavouriteChangesDoNot) {
    add({.title = "A", .album = "One", .playCount = 2});
    add({.title = "Other", .album = "Elsewhere", .artist = "Someone Else"});
    auto page = show(artist("Nina"));
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(Notifications::trackFavoriteChanged, {}, {{"trackId", QVariant::fromValue<qint64>(1)}});
    Polling::runFor(300);
    EXPECT_EQ(applied, 1);
    // A saved edit of another artist's track still reloads, with fresh values.
    library.db().execute("UPDATE tracks SET play_count = 7 WHERE title = 'A'");
    const Track other = TrackDAO(library.db()).getAllTracks().at(1);
    center.post(Notifications::trackMetadataChanged, {}, {{"trackIds", QVariantList{QVariant::fromValue<qint64>(other.id)}}});
    ASSERT_TRUE(Polling::until([&] { return applied == 2; }));
    ASSERT_TRUE(page->topTracks());
    EXPECT_EQ(page->topTracks()->first().playCount, 7);
}

TEST_F(ArtistDetailViewGuiTest, HeaderButtonsPlayAndQueueTheLoadedTracks) {
    const Track newer = add({.title = "N", .album = "New", .number = 1, .year = 2020, .playable = true});
    const Track older = add({.title = "O", .album = "Old", .number = 1, .year = 1990, .playable = true});
    auto page = show(artist("Nina"));
    page->header()->button(DetailHeader::Action::play)->click();
    settle();
    EXPECT_EQ(idsOf(queue.queue()), (QList<std::int64_t>{newer.id, older.id}));
    EXPECT_EQ(player().currentTrack()->id, newer.id);

    page->header()->button(DetailHeader::Action::addToQueue)->click();
    EXPECT_EQ(page->toast()->text(), "2 tracks added to queue");
    page->header()->button(DetailHeader::Action::playNext)->click();
    EXPECT_EQ(page->toast()->text(), "2 tracks will play next");
    EXPECT_EQ(idsOf(queue.queue()), (QList<std::int64_t>{newer.id, newer.id, older.id, older.id, newer.id, older.id}));

    page->header()->button(DetailHeader::Action::shuffle)->click();
    settle();
    EXPECT_TRUE(queue.isShuffleEnabled());
    EXPECT_EQ(queue.queue().size(), 2);
    EXPECT_EQ(player().currentTrack()->id, queue.queue().at(queue.currentIndex()).id);
}

// Two loads of one page while the database is held: the older one's late answer changes nothing.
TEST_F(ArtistDetailViewGuiTest, OnlyTheNewestLoadIsApplied) {
    add({.title = "A", .album = "One"});
    auto page = make(artist("Nina"));
    {
        DatabaseHold hold(library.db());
        page->loadData();
        QThread::msleep(150); // the first load now waits on the database queue
        // Lands between the two loads' reads of the albums: only the second one sees it.
        library.db().dbQueue().async([this] {
            library.db().executeOnQueue(
                "INSERT INTO albums (title, title_sort, artist_id, artist_name, date_added) "
                "SELECT 'Two', 'two', artist_id, artist_name, date_added FROM albums");
        });
        page->loadData();
    }
    ASSERT_TRUE(Polling::until([&] { return applied >= 1; }));
    Polling::runFor(300);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(page->albums().size(), 2);
}

TEST_F(ArtistDetailViewGuiTest, PoppingThePageBeforeItsLoadEndsIsSafe) {
    add({.title = "A", .album = "One"});
    DetailColumn column;
    column.setServices(services());
    column.resize(1000, 800);
    column.show();
    NavigationPath path;
    path.append(artist("Nina"));
    {
        DatabaseHold hold(library.db());
        column.showPath(path);
        auto* page = qobject_cast<ArtistDetailView*>(column.topPage());
        ASSERT_TRUE(page);
        QObject::connect(page, &ArtistDetailView::dataApplied, [this] { ++applied; });
        column.showPath(NavigationPath());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Polling::runFor(300);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(column.count(), 0);
}

// The all-songs list first shows the rows the page's load read; on a later showing it reads again.
TEST_F(ArtistDetailViewGuiTest, AllSongsReadsAgainWhenThePageIsShownAgain) {
    add({.title = "A", .album = "One"});
    auto page = show(artist("Nina"));
    ASSERT_EQ(page->songs()->tracks().size(), 1);
    add({.title = "B", .album = "One"});
    page->hide(); // another page pushed over it
    page->show();
    EXPECT_EQ(page->songs()->tracks().size(), 2);
    ASSERT_TRUE(Polling::until([&] { return applied == 2; }));
    EXPECT_EQ(page->tracksInfo()->trackCount, 2);
}
