/*
 * Tests the songs page as a whole: the table, its pager, the header and the empty state over a
 * real library. The table itself asks for the next page when its last rows are drawn, so these
 * tests scroll and repaint instead of calling the pager. Notifications are the other way in: a
 * library or favourite change starts again from the first page, while a tag change that names its
 * tracks updates those rows in place. Double clicks and the edit action are followed through to
 * the queue, the player and the page's own state.
 */
#include "views/library/SongsView.h"

#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "ui/EmptyStateView.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/LibraryPageHeader.h"
#include "views/library/LibraryRows.h"
#include "views/library/SongsPager.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SongsViewGuiTest : public LibraryPageFixture {
protected:
    std::unique_ptr<SongsView> showPage() {
        auto page = std::make_unique<SongsView>(services());
        page->resize(900, 600);
        page->show();
        // A function that returns a value cannot use the ASSERT macros, so a page that fails to
        // load is reported here and the test goes on.
        EXPECT_TRUE(Polling::until([&] { return !page->pager()->isReloading(); }));
        Polling::runFor(20);
        return page;
    }
    QList<std::int64_t> shownIds(SongsView& page) {
        return LibraryRows::ids(page.table()->displayedTracks());
    }
    // Scrolls the table to its end and lets it draw, as a user dragging the scroll bar down does.
    void scrollToEnd(SongsView& page) {
        // Each pass draws the last rows at once with repaint(), which makes the table ask for one
        // more page, and then waits for it. Twenty passes are ample for the 1201 tracks used here,
        // and the limit keeps a failure from hanging the test.
        for (int pass = 0; pass < 20 && !page.pager()->hasLoadedAll(); ++pass) {
            page.table()->scrollToBottom();
            page.table()->viewport()->repaint();
            Polling::until([&] { return !page.pager()->isLoadingMore(); });
            Polling::runFor(10);
        }
    }
};

TEST_F(SongsViewGuiTest, AnEmptyLibraryShowsTheEmptyStateAndZeroTracks) {
    auto page = showPage();
    EXPECT_EQ(page->header()->countLabel()->text(), "0 tracks");
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->heading(), "No Songs Yet");
    EXPECT_TRUE(page->pager()->hasLoadedAll());
    EXPECT_TRUE(page->table()->isVisible()) << "the table stands under the empty state";
}

TEST_F(SongsViewGuiTest, TheTableAsksForPagesUntilItListsEveryTrackOnce) {
    LibraryRows::addNumbered(library, 1201);
    auto page = showPage();
    // The header shows the size of the library from the start, although only the first 500 rows
    // are in the table.
    EXPECT_EQ(page->header()->countLabel()->text(), "1201 tracks");
    EXPECT_EQ(page->table()->model()->rowCount(), 500);
    EXPECT_FALSE(page->emptyState()->isVisible());
    // Two more pages follow the first: 500 rows and then the last 201.
    scrollToEnd(*page);
    const QList<std::int64_t> all = LibraryRows::ids(TrackDAO(library.db()).getAllTracks());
    EXPECT_EQ(shownIds(*page), all);

    // A change of the library, or of a favourite, starts again from the first page.
    for (const QString& name : {Notifications::libraryDidUpdate, Notifications::trackFavoriteChanged}) {
        NotificationCenter::defaultCenter().post(name);
        // All 1201 rows were listed before the post, so a fall to 500 shows that the reload took
        // place.
        ASSERT_TRUE(Polling::until([&] { return page->table()->model()->rowCount() == 500; }))
            << name.toStdString();
        EXPECT_EQ(shownIds(*page), all.mid(0, 500));
        scrollToEnd(*page);
        EXPECT_EQ(shownIds(*page), all);
    }
}

TEST_F(SongsViewGuiTest, EditedTagsChangeOnlyTheirRowInPlace) {
    LibraryRows::addNumbered(library, 30);
    auto page = showPage();
    const QList<Track> before = page->table()->displayedTracks();
    const std::int64_t edited = before.at(3).id;
    TrackTagChanges changes;
    // The markup in the title must come back from the model exactly as typed.
    changes.title = QStringLiteral("Renamed <b>bold</b>");
    ASSERT_TRUE(TrackDAO(library.db()).updateTrackTags(edited, changes));

    // Without ids the page cannot tell which rows changed, so it has to leave them alone even
    // though the stored title is already new.
    NotificationCenter::defaultCenter().post(Notifications::trackMetadataChanged);
    Polling::runFor(100);
    const QAbstractItemModel* model = page->table()->model();
    const int title = TrackTableColumns::section(TrackTableColumn::title);
    EXPECT_EQ(model->index(3, title).data().toString(), before.at(3).title) << "no ids, nothing read";

    // A different row from the edited one. A full reset of the model would lose this selection, so
    // it tells an update in place from a reload.
    page->table()->selectRow(7);
    NotificationCenter::defaultCenter().post(Notifications::trackMetadataChanged, {},
                                             {{"trackIds", QVariant::fromValue(QList<qint64>{edited})}});
    ASSERT_TRUE(
        Polling::until([&] { return model->index(3, title).data().toString() != before.at(3).title; }));
    EXPECT_EQ(model->index(3, title).data().toString(), "Renamed <b>bold</b>");
    EXPECT_EQ(shownIds(*page), LibraryRows::ids(before));
    // With nothing selected, value(0) gives an invalid index whose row is -1, so a lost selection
    // fails the check without reading past the end.
    EXPECT_EQ(page->table()->selectionModel()->selectedRows().value(0).row(), 7) << "the selection stays";
}

TEST_F(SongsViewGuiTest, ADoubleClickPlaysTheShownListFromThatRow) {
    const QList<Track> tracks = {addTrack("one"), addTrack("two"), addTrack("three")};
    auto page = showPage();
    ASSERT_EQ(page->table()->model()->rowCount(), 3);
    const QModelIndex second =
        page->table()->model()->index(1, TrackTableColumns::section(TrackTableColumn::title));
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the table.
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {},
                       page->table()->visualRect(second).center());
    settle();
    // The whole shown list is queued, not just the clicked track, and playback starts at the
    // clicked position, index 1.
    EXPECT_EQ(LibraryRows::ids(queue.queue()), shownIds(*page));
    EXPECT_EQ(queue.currentIndex(), 1);
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, page->table()->displayedTracks().at(1).id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);

    // Calls the table's edit action directly. The page is expected to keep the tracks it was
    // handed for editing.
    page->table()->config().onEditTrack({tracks.at(2)});
    ASSERT_TRUE(page->tracksToEdit());
    EXPECT_EQ(page->tracksToEdit()->first().id, tracks.at(2).id);
}

} // namespace
