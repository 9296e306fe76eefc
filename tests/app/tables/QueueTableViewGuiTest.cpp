// The queue table over the real queue, player (offline output) and library file.
#include "../../views/player/PlayerViewsFixture.h"

#include "app/tables/QueueCellDelegate.h"
#include "app/tables/QueueCoverCache.h"
#include "app/tables/QueueTableModel.h"
#include "app/tables/QueueTableView.h"
#include "app/tables/TrackDragPayload.h"
#include "database/ExternalTrackDAO.h"
#include "database/PlaylistDAO.h"
#include "platform/FileManager.h"
#include "playback/QueueTrackLoader.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace player_fixture;

namespace {

// The real artwork manager, counting the album covers asked of it.
class CountingArtworkManager : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;
    // Counts the request before handing it on unchanged, so the real lookup still runs and its
    // covers still arrive.
    void loadAlbumArtwork(const QString& title, const std::optional<QString>& artist, Completion completion) override {
        ++albumRequests;
        ArtworkManager::loadAlbumArtwork(title, artist, std::move(completion));
    }
    // Atomic, so the count stays exact whichever thread a request is made on or read from.
    std::atomic<int> albumRequests{0};
};

// Tables built by makeTable report moves, removals and plays into the three lists below and
// nowhere else. Row drops and menu moves therefore leave the queue as it was, while dropped track
// ids do reach the real queue.
class QueueTableViewGuiTest : public PlayerViewsFixture {
protected:
    // Shows a table wired to the recording lists. The callbacks capture the fixture, so the table
    // must not outlive the test. Two tables in one test write to the same lists.
    std::unique_ptr<QueueTableView> makeTable(const QList<Track>& tracks, std::optional<int> current = std::nullopt) {
        auto table = std::make_unique<QueueTableView>(services());
        table->resize(320, 600);
        table->setQueue(tracks, current);
        table->setOnReorder([this](int from, int to) { reorders << qMakePair(from, to); });
        table->setOnRemove([this](int index) { removals << index; });
        table->setOnPlayTrack([this](int index) { plays << index; });
        table->show();
        // Handles the events that showing the table has posted, so layout is done before a test
        // asks for row positions or sends clicks.
        QApplication::processEvents();
        return table;
    }

    // The braces evaluate left to right, so the tracks are created in the order A, B, C, D.
    // Callers keep the returned list and compare against it instead of calling this again.
    QList<Track> abcd() {
        return {libraryTrack("A"), libraryTrack("B"), libraryTrack("C"), libraryTrack("D")};
    }

    // Writes a separator as "-", so one list comparison covers the order, the grouping and the
    // wording of a menu.
    static QStringList titles(const QMenu& menu) {
        QStringList out;
        for (QAction* action : menu.actions()) {
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return out;
    }

    // Compares the stored text exactly, including a doubled ampersand, and gives null when nothing
    // matches. The first match wins.
    static QAction* action(const QMenu& menu, const QString& title) {
        for (QAction* a : menu.actions()) {
            if (a->text() == title) {
                return a;
            }
        }
        return nullptr;
    }

    // Pairs of old index and final index, in the order reported. The second number is where the
    // track ends up, not the gap it was dropped in.
    QList<QPair<int, int>> reorders;
    QList<int> removals;
    QList<int> plays;
};

TEST_F(QueueTableViewGuiTest, QueueRowDropsMoveToTheGapTheyLieAbove) {
    const QList<Track> tracks = abcd();
    queue.setQueue(tracks, 0);
    auto table = makeTable(tracks, 0);
    struct Case {
        // The drop lies above row "above"; 4 is the gap after the last of four rows. An empty move
        // means the drop must report nothing.
        int source, above;
        std::optional<QPair<int, int>> move;
    };
    // Going down, the track's own removal shifts the gap by one: row 0 above row 2 ends at 1, and
    // above 4 ends at 3. Going up nothing shifts: row 3 above row 1 ends at 1. The gaps on either
    // side of row 1, above 1 and above 2, both leave it where it is.
    const Case cases[] = {{0, 2, QPair<int, int>(0, 1)}, {3, 1, QPair<int, int>(3, 1)}, {1, 1, std::nullopt},
                          {1, 2, std::nullopt},          {0, 4, QPair<int, int>(0, 3)}};
    for (const Case& c : cases) {
        // The list gathers across drops, so each case starts from an empty one. The queue needs no
        // reset because the callback only records.
        reorders.clear();
        std::unique_ptr<QMimeData> data = table->beginRowDrag(c.source);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->data(TrackDragPayload::queueRowType), QByteArray::number(c.source));
        EXPECT_FALSE(data->hasFormat(TrackDragPayload::trackIdsType)) << "a queue row carries no track ids";
        // A drop that moves nothing is still accepted; only the missing report tells it from a
        // real move.
        EXPECT_TRUE(table->handleDrop(data.get(), c.above)) << c.source << " above " << c.above;
        table->endRowDrag();
        if (c.move) {
            EXPECT_EQ(reorders, (QList<QPair<int, int>>{*c.move})) << c.source << " above " << c.above;
        } else {
            EXPECT_TRUE(reorders.isEmpty()) << c.source << " above " << c.above;
        }
    }
}

TEST_F(QueueTableViewGuiTest, DroppedTrackIdsAreAppendedOutsideFilesIncluded) {
    const Track a = libraryTrack("A");
    queue.setQueue({a}, 0);
    auto table = makeTable({a}, 0);
    const Track x = libraryTrack("X"), y = libraryTrack("Y");
    AudioMetadata outside = TestLibrary::metadata("outside", "Outside");
    outside.filePath = dir.filePath("outside.flac");
    // Outside files have ids of their own, and the queue carries them negated, so they can't be
    // confused with library ids.
    const std::optional<std::int64_t> external = ExternalTrackDAO(library.db()).addExternalTrack(outside);
    ASSERT_TRUE(external.has_value());

    QMimeData data;
    // One id in the middle, 987654, names no track. It is skipped, and the others keep their
    // order: x, the outside file, y.
    data.setData(TrackDragPayload::trackIdsType,
                 TrackDragPayload::encodeTrackIds({x.id, 987654, -*external, y.id}).toUtf8());
    EXPECT_TRUE(table->handleDrop(&data, 0)) << "the drop lies above row 0; the tracks still go to the end";
    QList<std::int64_t> ids;
    for (const Track& t : queue.queue()) {
        ids << t.id;
    }
    EXPECT_EQ(ids, (QList<std::int64_t>{a.id, x.id, -*external, y.id}));
    EXPECT_TRUE(reorders.isEmpty());

    // Ids that name nothing: accepted, and nothing changes.
    QMimeData nothing;
    nothing.setData(TrackDragPayload::trackIdsType, TrackDragPayload::encodeTrackIds({424242}).toUtf8());
    EXPECT_TRUE(table->handleDrop(&nothing, 1));
    // Still a, x, the outside file and y from the first drop.
    EXPECT_EQ(queue.queue().size(), 4);
}

TEST_F(QueueTableViewGuiTest, DropsWithoutAReadablePayloadAreRefused) {
    const QList<Track> tracks = abcd();
    queue.setQueue(tracks, 0);
    auto table = makeTable(tracks, 0);
    QMimeData plain;
    // Text that merely looks like a list of ids doesn't count; the payload has to come under its
    // own format.
    plain.setText("velmora-trackids:1,2");
    EXPECT_FALSE(table->handleDrop(&plain, 1));
    QMimeData garbled;
    // The right format with unreadable content is refused, unlike a readable list whose ids name
    // nothing, which is accepted without effect.
    garbled.setData(TrackDragPayload::trackIdsType, "trackids:1,2");
    EXPECT_FALSE(table->handleDrop(&garbled, 1));
    // An unreadable row falls through to the track ids.
    QMimeData both;
    both.setData(TrackDragPayload::queueRowType, "row one");
    both.setData(TrackDragPayload::trackIdsType, TrackDragPayload::encodeTrackIds({tracks[1].id}).toUtf8());
    EXPECT_TRUE(table->handleDrop(&both, 0));
    // Four tracks plus B once more: a track that is already queued is appended again, not dropped
    // as a duplicate.
    EXPECT_EQ(queue.queue().size(), 5);
    EXPECT_TRUE(reorders.isEmpty());
}

TEST_F(QueueTableViewGuiTest, ARowDropWhoseRowNowHoldsAnotherTrackIsRefused) {
    const QList<Track> tracks = abcd();
    queue.setQueue(tracks, 0);
    auto table = makeTable(tracks, 0);
    std::unique_ptr<QMimeData> data = table->beginRowDrag(1); // B
    // The queue becomes A X B C D, so row 1, where the drag began, now holds X.
    queue.playNext({libraryTrack("X")});                      // another view, during the drag
    settleViews();
    // Gap 4 is a valid place to drop, so the refusal comes from the changed row and not from the
    // target.
    EXPECT_FALSE(table->handleDrop(data.get(), 4));
    table->endRowDrag();
    EXPECT_TRUE(reorders.isEmpty());

    // The same drag on an unchanged queue goes through.
    table->setQueue(queue.queue(), 0);
    data = table->beginRowDrag(2); // B again, now at 2
    EXPECT_TRUE(table->handleDrop(data.get(), 4));
    table->endRowDrag();
    // From row 2 to gap 4, less one for B's own removal, is index 3: A X C B D.
    EXPECT_EQ(reorders, (QList<QPair<int, int>>{{2, 3}}));
}

TEST_F(QueueTableViewGuiTest, RowMenusOfferMovesOnlyWhereThereIsRoom) {
    const QList<Track> tracks = abcd();
    auto table = makeTable(tracks, 0);
    // Rows outside the queue, just before the first and just past the last, give no menu at all.
    EXPECT_FALSE(table->buildRowMenu(-1));
    EXPECT_FALSE(table->buildRowMenu(4));
    // The part every row shares. The move items follow it directly, and a lone row has neither of
    // them.
    const QStringList common{"Play Now", "-", "Add to Favorites", "Add to Playlist", "-", "Remove from Queue"};
    EXPECT_EQ(titles(*table->buildRowMenu(0)), (common + QStringList{"Move Down", "-", "Show in File Manager"}));
    EXPECT_EQ(titles(*table->buildRowMenu(3)), (common + QStringList{"Move Up", "-", "Show in File Manager"}));
    EXPECT_EQ(titles(*table->buildRowMenu(1)),
              (common + QStringList{"Move Up", "Move Down", "-", "Show in File Manager"}));
    auto single = makeTable({tracks[0]}, 0);
    EXPECT_EQ(titles(*single->buildRowMenu(0)), (common + QStringList{"-", "Show in File Manager"}));

    std::unique_ptr<QMenu> menu = table->buildRowMenu(1);
    action(*menu, "Move Up")->trigger();
    action(*menu, "Move Down")->trigger();
    action(*menu, "Remove from Queue")->trigger();
    action(*menu, "Play Now")->trigger();
    // Both moves start from row 1, because the recording callback left the queue alone after the
    // first. A menu move reports its final index directly: 0 for up, 2 for down.
    EXPECT_EQ(reorders, (QList<QPair<int, int>>{{1, 0}, {1, 2}}));
    EXPECT_EQ(removals, QList<int>{1});
    EXPECT_EQ(plays, QList<int>{1});
}

TEST_F(QueueTableViewGuiTest, TheFavouriteItemFollowsTheFlagAndIsOffForOutsideFiles) {
    Track favourite = libraryTrack("fav");
    library.db().execute("UPDATE tracks SET is_favorite = 1 WHERE id = ?", {favourite.id});
    // Read again after the update, because the track in hand was made before the flag was set.
    favourite = TrackDAO(library.db()).getTrack(favourite.id).value();
    AudioMetadata m = TestLibrary::metadata("outside", "Outside");
    m.filePath = dir.filePath("outside.flac");
    const std::int64_t external = ExternalTrackDAO(library.db()).addExternalTrack(m).value();
    // The loader takes the signed ids of the queue and resolves the negative one to the outside
    // file.
    const QList<Track> loaded = QueueTrackLoader::load(library.db(), {favourite.id, -external});
    ASSERT_EQ(loaded.size(), 2);
    auto table = makeTable(loaded, 0);

    std::unique_ptr<QMenu> first = table->buildRowMenu(0);
    QAction* remove = action(*first, "Remove from Favorites");
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    // Lets the work that follows the click finish before the flag is read back from the database.
    settleViews();
    EXPECT_EQ(library.scalar("SELECT is_favorite FROM tracks WHERE id = ?", {favourite.id}), "0");

    std::unique_ptr<QMenu> second = table->buildRowMenu(1);
    // The item stays in the menu for an outside file but is disabled.
    QAction* add = action(*second, "Add to Favorites");
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEnabled()) << "an outside file has no favourite flag";
}

TEST_F(QueueTableViewGuiTest, TheAddToPlaylistSubmenuAddsTheRowsTrack) {
    const QList<Track> tracks = abcd();
    PlaylistDAO playlists(library.db());
    Playlist mix;
    mix.name = "Rock & Roll";
    ASSERT_GT(playlists.createPlaylist(mix), 0);
    auto table = makeTable(tracks, 0);
    std::unique_ptr<QMenu> menu = table->buildRowMenu(2);
    QMenu* submenu = menu->findChild<QMenu*>("addToPlaylist");
    ASSERT_TRUE(submenu);
    // Qt reads a single ampersand in an action's text as a shortcut mark, so the playlist's name
    // must be doubled to show one.
    EXPECT_EQ(titles(*submenu), (QStringList{"Create New Playlist...", "-", "Rock && Roll"}));
    action(*submenu, "Rock && Roll")->trigger();
    // The query joins the track ids of all playlists, so an extra or repeated row would make the
    // text differ from the single id.
    EXPECT_EQ(library.scalar("SELECT group_concat(track_id) FROM playlist_tracks"), QString::number(tracks[2].id));
}

TEST_F(QueueTableViewGuiTest, ShowInFileManagerOpensTheRowsFolder) {
    const QList<Track> tracks = abcd();
    auto table = makeTable(tracks, 0);
    QList<QUrl> opened;
    // The opener holds a reference to the local list, so it has to be replaced before this test
    // returns.
    FileManager::setFolderOpener([&](const QUrl& folder) {
        opened << folder;
        return true;
    });
    std::unique_ptr<QMenu> menu = table->buildRowMenu(2);
    action(*menu, "Show in File Manager")->trigger();
    // Without a file manager on the session bus, the folder is opened instead.
    waitUntil([&] { return !opened.isEmpty(); }, 10000);
    // Comes before the assertion, which leaves the test when it fails and would otherwise keep the
    // opener with its dead reference.
    FileManager::setFolderOpener([](const QUrl&) { return true; }); // nothing opens in later tests
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QFileInfo(tracks[2].filePath).absolutePath()));
}

TEST_F(QueueTableViewGuiTest, ACurrentIndexMoveRepaintsOnlyItsTwoRows) {
    const QList<Track> tracks = abcd();
    auto table = makeTable(tracks, 2);
    QueueTableModel* model = table->queueModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    table->setQueue(tracks, 3);
    // One signal for the row that loses the mark and one for the row that gains it, in that order.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model->isCurrent(3));

    changed.clear();
    // The same ids and the same index emit nothing, so the single signal counted below belongs to
    // the call that clears the current track.
    table->setQueue(tracks, 3); // nothing changed
    table->setQueue(tracks, std::nullopt);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 3);

    changed.clear();
    // The same four tracks with the first two swapped: the order of the ids counts, not just their
    // number or which tracks they are.
    table->setQueue({tracks[1], tracks[0], tracks[2], tracks[3]}, std::nullopt);
    EXPECT_EQ(reset.count(), 1) << "new ids redraw everything";
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(QueueTableViewGuiTest, CellsShowPositionPlayMarkTitleArtistAlbumAndDuration) {
    // Rows count from 0 and are shown from 1; the current row shows the play mark in place of its
    // number.
    EXPECT_EQ(QueueCellDelegate::indexText(0, false), "1");
    EXPECT_EQ(QueueCellDelegate::indexText(11, false), "12");
    EXPECT_EQ(QueueCellDelegate::indexText(2, true), "\u25B6");
    struct Case {
        std::optional<QString> album, artist, albumArtist;
        const char* subtitle;
        const char* key;
    };
    // The album artist wins over the track artist, and an empty album counts as none. With no
    // artist the subtitle says Unknown Artist but the key leaves that part empty, as in "Z-".
    // Markup and ampersands pass through as plain text.
    const Case cases[] = {
        {QString("Z"), QString("Y"), QString("X"), "X \u2022 Z", "Z-X"},
        {std::nullopt, QString("Y"), std::nullopt, "Y", "-Y"},
        {QString(""), QString("Y"), std::nullopt, "Y", "-Y"},
        {QString("Z"), std::nullopt, std::nullopt, "Unknown Artist \u2022 Z", "Z-"},
        {QString("<b>Z</b>"), QString("A & B"), std::nullopt, "A & B \u2022 <b>Z</b>", "<b>Z</b>-A & B"},
    };
    for (const Case& c : cases) {
        Track t;
        t.albumTitle = c.album;
        t.artistName = c.artist;
        t.albumArtistName = c.albumArtist;
        EXPECT_EQ(QueueCellDelegate::subtitle(t), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(QueueTableModel::albumKey(t), QString::fromUtf8(c.key));
    }
    const QList<Track> tracks = abcd();
    auto table = makeTable(tracks, 1);
    EXPECT_EQ(table->rowHeight(0), 48);
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
    // Grabbing renders the table, so the cells are really painted here.
    EXPECT_FALSE(table->grab().isNull());
}

TEST_F(QueueTableViewGuiTest, CoversAreAskedForOncePerAlbumAndAppliedWhenTheyArrive) {
    // Declared before the table that uses it, so it is destroyed after it.
    CountingArtworkManager counting(library.db());
    const QString folder = dir.filePath("album");
    QDir().mkpath(folder);
    QImage cover(40, 40, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(folder + "/cover.jpg"));
    const QList<Track> tracks{libraryTrack("one", "Same", "Band", std::nullopt),
                              libraryTrack("two", "Same", "Band", std::nullopt),
                              libraryTrack("loose", std::nullopt, "Band", std::nullopt)};
    for (const Track& t : tracks) { // beside the cover image
        QFile::rename(t.filePath, folder + "/" + QFileInfo(t.filePath).fileName());
        // The stored path has to follow the moved file, or the lookup would not find the cover
        // lying beside it.
        library.db().execute("UPDATE tracks SET file_path = ? WHERE id = ?",
                             {folder + "/" + QFileInfo(t.filePath).fileName(), t.id});
    }
    const QList<Track> moved = QueueTrackLoader::load(library.db(), {tracks[0].id, tracks[1].id, tracks[2].id});
    // A copy of the fixture's services with only the artwork manager exchanged. makeTable would
    // use the fixture's own, so this test builds its table by hand.
    AppServices s = services();
    s.artwork = &counting;
    QueueTableView table(s);
    table.resize(320, 400);
    table.setQueue(moved, std::nullopt);
    table.show();
    QApplication::processEvents();
    table.setQueue(moved, 0); // a repaint of the current rows asks nothing again
    table.viewport()->repaint();
    // The first two rows share the key "Same-Band", so painting both, and painting them again,
    // makes one request.
    EXPECT_EQ(counting.albumRequests.load(), 1) << "one album key, and no request for the row without an album";
    QSignalSpy arrived(table.covers(), &QueueCoverCache::coverArrived);
    ASSERT_TRUE(waitUntil([&] { return arrived.count() > 0; }, 10000));
    EXPECT_EQ(arrived[0][0].toString(), "Same-Band");
    // Asked through the second track, to show that a cover is found by its album and not by the
    // row that requested it.
    const std::optional<QImage> shown = table.covers()->cover(moved[1]);
    ASSERT_TRUE(shown.has_value());
    // Bounds rather than exact values, because JPEG compression can shift the pure red slightly.
    EXPECT_GT(shown->pixelColor(shown->width() / 2, shown->height() / 2).red(), 240);
    EXPECT_LT(shown->pixelColor(shown->width() / 2, shown->height() / 2).green(), 16);
    EXPECT_FALSE(table.covers()->cover(moved[2]).has_value());
    EXPECT_EQ(counting.albumRequests.load(), 1);
}

TEST_F(QueueTableViewGuiTest, DoubleClickingARowPlaysIt) {
    const QList<Track> tracks = abcd();
    auto table = makeTable(tracks, 0);
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // table itself.
    const QRect row = table->visualRect(table->queueModel()->index(2, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    // The single click before it must not play anything, or the list would hold more than one
    // entry.
    EXPECT_EQ(plays, QList<int>{2});
}

TEST_F(QueueTableViewGuiTest, ReturnPlaysTheCurrentRowAndTabLeavesTheQueue) {
    QWidget host; // before the table: the table goes first and leaves the host
    const QList<Track> tracks = abcd();
    auto table = makeTable(tracks, 0);
    auto* before = new QLineEdit(&host);
    table->setParent(&host);
    auto* after = new QLineEdit(&host);
    // The table must already be a child of the host here, since Qt orders tabs only among widgets
    // of one window.
    QWidget::setTabOrder(before, table.get());
    QWidget::setTabOrder(table.get(), after);
    host.show();
    // Keyboard focus needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    table->setFocus();
    table->setCurrentIndex(table->queueModel()->index(1, 0));
    QTest::keyClick(table.get(), Qt::Key_Down);
    QTest::keyClick(table.get(), Qt::Key_Return);
    QTest::keyClick(table.get(), Qt::Key_Enter, Qt::KeypadModifier);
    // Down moves from row 1 to row 2; Return and the keypad's Enter then each play that row.
    EXPECT_EQ(plays, (QList<int>{2, 2}));
    // A Qt table view by default uses Tab to step through its cells; here it has to pass the focus
    // on to the next widget.
    QTest::keyClick(table.get(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

} // namespace
