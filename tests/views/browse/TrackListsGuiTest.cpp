// The album and artist track lists: list-play through the real table, and when they read again.
#include "views/browse/AlbumSongsView.h"
#include "views/browse/ArtistSongsView.h"

#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "BrowsePageFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends real mouse events to the tables, so that the path from a click to the queue is covered
// along with the lists themselves.
class TrackListsGuiTest : public BrowsePageFixture {
protected:
    static void doubleClickRow(TrackTableView* table, int row) {
        // The section number is looked up from the column, so the helper does not depend on the
        // column order. visualRect() answers in viewport coordinates, which is why the event goes
        // to the viewport and not to the table.
        const QRect cell = table->visualRect(table->model()->index(row, TrackTableColumns::section(TrackTableColumn::title)));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static QStringList titlesOf(const QList<Track>& tracks) {
        QStringList titles;
        for (const Track& track : tracks) {
            titles << track.title;
        }
        return titles;
    }
};

} // namespace

TEST_F(TrackListsGuiTest, DoubleClickingARowQueuesTheListAsShown) {
    // Titles run against the track numbers, so sorting by title reverses the list.
    const QStringList titles{"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"};
    // Track number n gets the title at n - 1, so number 1 is "j" and number 3 is "h". The files
    // are real because a double click starts the player.
    for (int n = 1; n <= 10; ++n) {
        add({.title = titles.at(n - 1), .album = "Ten", .number = n, .playable = true});
    }
    AlbumSongsView view(services(), album("Ten"));
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TrackTableView* table = view.table();
    ASSERT_EQ(table->displayedTracks().size(), 10);

    // Row 2 is the third row. The album opens in track number order, so this is number 3, "h", and
    // the queue must hold the titles in that same order.
    doubleClickRow(table, 2);
    settle();
    EXPECT_EQ(titlesOf(queue.queue()), titles);
    EXPECT_EQ(queue.currentIndex(), 2);
    EXPECT_EQ(player().currentTrack()->title, "h");

    const int titleSection = TrackTableColumns::section(TrackTableColumn::title);
    QHeaderView* header = table->horizontalHeader();
    // Clicks 10 pixels inside the section's left edge, halfway down the header, far enough from
    // the border not to be taken as the start of a column resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(titleSection) + 10, header->height() / 2));
    ASSERT_EQ(titlesOf(table->displayedTracks()).first(), "a");
    // The same row now holds "c", the third title from "a". The queue has to follow the sorted
    // table; a queue built from the order the tracks were loaded in would play "h" again.
    doubleClickRow(table, 2);
    settle();
    EXPECT_EQ(titlesOf(queue.queue()), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    EXPECT_EQ(queue.currentIndex(), 2);
    EXPECT_EQ(player().currentTrack()->title, "c");
}

TEST_F(TrackListsGuiTest, EachListReadsAgainOnItsOwnNotifications) {
    add({.title = "A", .album = "One"});
    struct Case {
        const char* notification;
        bool album;
        bool artist;
    };
    // Each row says which of the two lists reads again for one notification. The last one must
    // leave both alone, so the test also catches a list that reacts to too much.
    const Case cases[] = {
        {"libraryDidUpdate", true, true},
        {"trackFavoriteChanged", true, true},
        {"trackMetadataChanged", true, false}, // the artist list keeps its rows until read again
        {"playlistContentChanged", false, false},
    };
    AlbumSongsView albumList(services(), album("One"));
    ArtistSongsView artistList(services(), artist("Nina"));
    albumList.show();
    artistList.show();
    int albumReads = 0;
    int artistReads = 0;
    // The counters are connected after both lists were shown, so a first read made while they were
    // being built or shown is not counted.
    QObject::connect(&albumList, &LoadedTrackTable::tracksLoaded, [&] { ++albumReads; });
    QObject::connect(&artistList, &LoadedTrackTable::tracksLoaded, [&] { ++artistReads; });
    for (const Case& c : cases) {
        albumReads = artistReads = 0;
        // The track id is not that of the one track added here, so a list that reads again does so
        // for the notification itself and not because one of its rows matched.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(c.notification), {},
                                                 {{"trackId", QVariant::fromValue<qint64>(424242)}});
        EXPECT_EQ(albumReads, c.album ? 1 : 0) << c.notification;
        EXPECT_EQ(artistReads, c.artist ? 1 : 0) << c.notification;
    }
    // A list under a pushed page reads again when it is shown.
    albumList.hide();
    albumReads = 0;
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    albumList.show();
    // The count covers both the post and the showing. Reading while hidden and then again when
    // shown would give 2, and missing the update would give 0.
    EXPECT_EQ(albumReads, 1);
}

TEST_F(TrackListsGuiTest, TheArtistListHasEveryTrackNewestYearFirst) {
    add({.title = "Undated", .album = "Loose"});
    // "Old 2" is added before "Old 1", so the order of adding cannot pass for the right one.
    // Expected are 2020, then the two of 1990 by track number, then the track without a year.
    add({.title = "Old 2", .album = "Old", .number = 2, .year = 1990});
    add({.title = "New 1", .album = "New", .number = 1, .year = 2020});
    add({.title = "Old 1", .album = "Old", .number = 1, .year = 1990});
    add({.title = "Elsewhere", .album = "Other", .artist = "Someone"});
    ArtistSongsView list(services(), artist("Nina"));
    list.show();
    EXPECT_EQ(titlesOf(list.tracks()), (QStringList{"New 1", "Old 1", "Old 2", "Undated"}));
    EXPECT_EQ(titlesOf(list.table()->displayedTracks()), titlesOf(list.tracks()));

    Artist nobody = artist("Someone");
    // The name still belongs to an artist with a track, but the id belongs to none. The list comes
    // out empty, so it is the id that selects the tracks.
    nobody.id = 987654;
    ArtistSongsView empty(services(), nobody);
    empty.show();
    EXPECT_TRUE(empty.tracks().isEmpty());
    // Without rows the list still keeps its minimum height and does not collapse.
    EXPECT_GE(empty.height(), ArtistSongsView::minimumTableHeight);
}

TEST_F(TrackListsGuiTest, EditingKeepsTheChosenTracksUntilTheEditorCloses) {
    add({.title = "A", .album = "One"});
    add({.title = "B", .album = "One"});
    AlbumSongsView view(services(), album("One"));
    view.show();
    // Counting starts after the view has been shown, so the zero at the end concerns only opening
    // and closing the editor.
    int reads = 0;
    QObject::connect(&view, &LoadedTrackTable::tracksLoaded, [&] { ++reads; });
    ASSERT_TRUE(view.table()->config().onEditTrack);
    // Calls the table's own callback with both tracks in place of going through a menu. The check
    // before it matters because the callback could be unset.
    view.table()->config().onEditTrack(view.tracks());
    ASSERT_TRUE(view.tracksToEdit());
    EXPECT_EQ(titlesOf(*view.tracksToEdit()), (QStringList{"A", "B"}));
    view.closeEditor(); // closed without saving: nothing is read again
    EXPECT_FALSE(view.tracksToEdit());
    EXPECT_EQ(reads, 0);
}
