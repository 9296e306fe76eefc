/*
 * Tests the playlist page in its three kinds, plain, smart and favourites, with a test database,
 * the real queue and player, and a real PlaylistManager with its undo stack. Helpers store tracks
 * and a playlist, then showPlaylist() or showFavorites() builds the page and waits for its first
 * load. Edits go through the page's methods, the table's menu entries or key presses. Their
 * effects can arrive after the call returns, so the tests poll the database, reads() or
 * isLoading() before comparing. addRow() serves where nothing is played, addTrack() where playback
 * starts.
 */
#include "views/library/PlaylistView.h"

#include "app/MainLayout.h"
#include "app/tables/TrackMenuEntry.h"
#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableView.h"
#include "database/PlaylistDAO.h"
#include "metadata/views/TrackEditorView.h"
#include "database/TrackDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "playlists/views/PlaylistMenuHelper.h"
#include "app/tables/TrackTableModel.h"
#include "ui/Toast.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "ui/EmptyStateView.h"
#include "ui/SearchTextField.h"
#include "views/library/CoverPageHeader.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/LibraryRows.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

class PlaylistViewGuiTest : public LibraryPageFixture {
protected:
    AppServices pageServices() {
        // The services of the base fixture come without a playlist manager, which this page needs
        // for its edits.
        AppServices s = services();
        s.playlists = &playlists;
        return s;
    }
    // A library row without a file of its own: enough for listing, searching and writing.
    Track addRow(const QString& title, const QString& artist = "Artist", const QString& album = "Album",
                 double seconds = 180) {
        // The running number keeps the first argument unique, so a test can add several rows with
        // the same title.
        AudioMetadata m = TestLibrary::metadata(title + QString::number(++rowNumber), title);
        m.artist = artist;
        m.album = album;
        m.duration = seconds;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }
    Playlist makePlaylist(const QString& name, const QList<Track>& tracks, bool smart = false,
                          std::optional<QString> criteria = std::nullopt) {
        Playlist p;
        p.name = name;
        p.isSmartPlaylist = smart;
        p.smartCriteria = criteria;
        PlaylistDAO dao(library.db());
        p.id = dao.createPlaylist(p);
        QList<qint64> ids;
        for (const Track& t : tracks) {
            ids << t.id;
        }
        // The list may be empty, as it is for the empty and most smart playlists here, and storing
        // it must still succeed.
        EXPECT_TRUE(dao.addTracks(p.id, ids).ok());
        return dao.getPlaylist(p.id).value();
    }
    // Takes the page over and hands it back only after its first load, so callers can check its
    // contents straight away.
    std::unique_ptr<PlaylistView> show(std::unique_ptr<PlaylistView> page) {
        page->resize(900, 600);
        page->show();
        waitForLoad(*page);
        return page;
    }
    std::unique_ptr<PlaylistView> showPlaylist(const Playlist& playlist) {
        return show(std::make_unique<PlaylistView>(pageServices(), playlist));
    }
    std::unique_ptr<PlaylistView> showFavorites() {
        // Without a playlist argument the page shows the favourites.
        return show(std::make_unique<PlaylistView>(pageServices()));
    }
    static void waitForLoad(PlaylistView& page) {
        EXPECT_TRUE(Polling::until([&] { return !page.isLoading(); }));
        // The short run lets events that were queued by the load reach the header and the table.
        Polling::runFor(10);
    }
    static QStringList titles(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& t : tracks) {
            out << t.title;
        }
        return out;
    }
    static QStringList buttons(const PlaylistView& page) {
        QStringList out;
        for (QPushButton* b : page.visibleButtons()) {
            out << b->text();
        }
        return out;
    }
    QString positions(std::int64_t playlistId) {
        // Gives "track:position" pairs such as "5:0 7:1". The inner query does the sorting, as
        // group_concat by itself promises no order.
        return library.sqlite3(
            QString("SELECT group_concat(track_id || ':' || position, ' ') FROM "
                    "(SELECT * FROM playlist_tracks WHERE playlist_id = %1 ORDER BY position)")
                .arg(playlistId));
    }
    // Only the value is set, so the field and the comparison keep their defaults. With these,
    // "Match" finds the title "Match me".
    static QString titleRule(const QString& text) {
        SmartPlaylistCriteria criteria;
        SmartPlaylistRule rule;
        rule.value = text;
        criteria.rules << rule;
        return criteria.toJson();
    }
    void doubleClick(TrackTableView* table, int row) {
        // The section comes from TrackTableColumns, so the helper does not depend on where the
        // title column stands. The row counts as shown, after any search and sort.
        const QModelIndex cell =
            table->model()->index(row, TrackTableColumns::section(TrackTableColumn::title));
        // The event goes to the viewport, because that is the widget that receives the mouse in a
        // table, and visualRect() uses its coordinates.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    }

    // Declared before playlists, which is given it on construction. Members are destroyed in
    // reverse order, so the undo manager also outlives the playlist manager.
    UndoRedoManager undo;
    PlaylistManager playlists{library.db(), undo};
    int rowNumber = 0;
};

TEST_F(PlaylistViewGuiTest, EachKindShowsItsEmptyStateAndButtons) {
    const Track song = addRow("Song");
    const QString rules = titleRule("zzz");
    struct Case {
        const char* name;
        // A function and not a finished page, so that each page is created inside the loop and is
        // gone before the next one appears.
        std::function<std::unique_ptr<PlaylistView>()> make;
        QString heading;
        QStringList buttons;
        bool empty;
    };
    const Playlist plainEmpty = makePlaylist("Empty", {});
    const Playlist plainFull = makePlaylist("Full", {song});
    // No title contains "zzz", so the rule is valid but finds nothing.
    const Playlist smartEmpty = makePlaylist("Smart", {}, true, rules);
    const QList<Case> cases = {
        {"favourites", [&] { return showFavorites(); }, "No favorite songs yet", {}, true},
        {"plain, empty",
         [&] { return showPlaylist(plainEmpty); },
         "This playlist is empty",
         {"Delete Playlist"},
         true},
        {"plain",
         [&] { return showPlaylist(plainFull); },
         "",
         {"Play", "Clear", "Export", "Delete Playlist"},
         false},
        {"smart, no match",
         [&] { return showPlaylist(smartEmpty); },
         "This playlist is empty",
         {"Edit Rules", "Delete Playlist"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = c.make();
        EXPECT_EQ(buttons(*page), c.buttons);
        EXPECT_EQ(page->emptyState()->isVisible(), c.empty);
        // The table and the empty state exclude each other: exactly one of them is visible in each
        // case.
        EXPECT_EQ(page->table()->isVisible(), !c.empty);
        if (c.empty) {
            EXPECT_EQ(page->emptyState()->heading(), c.heading);
            EXPECT_EQ(page->header()->infoLabel()->text(), "0 songs");
        }
    }
}

TEST_F(PlaylistViewGuiTest, TheHeaderCountsAndTimesTheLoadedList) {
    // 11107 seconds are 3 hours (10800), 5 minutes (300) and 7 seconds. The minutes and seconds
    // are padded to two digits, and a single entry reads "song" without an "s".
    const Playlist playlist = makePlaylist("Long", {addRow("Suite", "A", "B", 11107)});
    auto page = showPlaylist(playlist);
    EXPECT_EQ(page->header()->infoLabel()->text(), "1 song \u2022 3:05:07");
    EXPECT_EQ(page->header()->titleLabel()->text(), "Long");
    EXPECT_EQ(page->table()->config().removeFromPlaylistLabel, "Remove from Long");
}

TEST_F(PlaylistViewGuiTest, SearchLowerCasesFullyAndKeepsAccents) {
    const QList<Track> tracks = {addRow("Night Drive"), addRow("Other", "X", "Midnight"), addRow("Day"),
                                 addRow("Cafe"), addRow("Café")};
    auto page = showPlaylist(makePlaylist("Mix", tracks));
    page->searchField()->setText("NIGHT");
    // The signal is emitted by hand so that the text reaches the page in the way a typed edit
    // would. The later steps call setSearchText() directly.
    emit page->searchField()->boundTextEdited("NIGHT");
    // "Other" is found through its album "Midnight", so the search covers more than the title.
    EXPECT_EQ(titles(page->table()->displayedTracks()), QStringList({"Night Drive", "Other"}));
    EXPECT_EQ(page->header()->infoLabel()->text().left(7), "5 songs") << "the header counts the loaded list";
    page->setSearchText("é");
    // "Cafe" must stay out, as the accent is part of what is compared.
    EXPECT_EQ(titles(page->table()->displayedTracks()), QStringList({"Café"}));
    page->setSearchText("zzz");
    EXPECT_TRUE(page->table()->isVisible()) << "a search that finds nothing shows an empty table";
    EXPECT_EQ(page->table()->model()->rowCount(), 0);
}

TEST_F(PlaylistViewGuiTest, ADoubleClickPlaysTheFilteredListAndPlayTheWholeOne) {
    const QList<Track> tracks = {addTrack("alpha one"), addTrack("beta"), addTrack("alpha two"),
                                 addTrack("alpha three")};
    auto page = showPlaylist(makePlaylist("Mix", tracks));
    page->setSearchText("alpha");
    ASSERT_EQ(page->table()->model()->rowCount(), 3);
    // Row 2 of the filtered table is "alpha three", which has index 3 in the playlist. The queue
    // index 2 checked below therefore shows that the filtered list was queued.
    doubleClick(page->table(), 2);
    settle();
    EXPECT_EQ(titles(queue.queue()), QStringList({"alpha one", "alpha two", "alpha three"}));
    EXPECT_EQ(queue.currentIndex(), 2);

    // The search is still set here, and "beta" must get into the queue all the same.
    page->playAll();
    settle();
    EXPECT_EQ(titles(queue.queue()), titles(tracks));
    EXPECT_EQ(queue.currentIndex(), 0);
}

// While a search narrows the table, a row's menu acts on the track that row shows, also after a
// sort; clearing the search shows every stored entry again, in stored order.
TEST_F(PlaylistViewGuiTest, WhileSearchingARowActsOnItsOwnTrackAndClearingShowsEveryEntryInOrder) {
    const QList<Track> tracks = {addTrack("alpha one"), addTrack("beta"), addTrack("alpha two"),
                                 addTrack("delta")};
    const Playlist playlist = makePlaylist("Mix", tracks);
    auto page = showPlaylist(playlist);
    TrackTableView* table = page->table();
    page->setSearchText("alpha");
    // In descending order "alpha two" stands above "alpha one", so table rows and stored places
    // now differ. A double click that used the row number on the unsorted list would start "alpha
    // one".
    table->horizontalHeader()->setSortIndicator(TrackTableColumns::section(TrackTableColumn::title),
                                                Qt::DescendingOrder);
    ASSERT_EQ(titles(table->displayedTracks()), QStringList({"alpha two", "alpha one"}));
    doubleClick(table, 0);
    settle();
    EXPECT_EQ(titles(queue.queue()), QStringList({"alpha two", "alpha one"}));
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, tracks[2].id);

    const TrackMenuEntry remove =
        TrackMenuEntry::item("Remove from Mix", TrackMenuEntry::Action::removeFromPlaylist);
    // The counter is taken before the edit. Polling for a higher value makes sure that a new read
    // has happened, where isLoading() alone could still be down from before.
    const int reads = page->reads();
    // Row 1 is "alpha one" under the current search and sort, while entry 1 of the stored playlist
    // is "beta".
    table->performMenuEntry(remove, table->menuTracks(1));
    EXPECT_TRUE(Polling::until([&] { return page->reads() > reads && !page->isLoading(); }));
    EXPECT_EQ(titles(page->tracks()), QStringList({"beta", "alpha two", "delta"}));
    EXPECT_EQ(titles(table->displayedTracks()), QStringList({"alpha two"})) << "the search still holds";
    page->setSearchText("");
    // Titles in descending order would read "delta", "beta", "alpha two". The stored order is
    // expected instead, without the removed entry.
    EXPECT_EQ(titles(table->displayedTracks()), QStringList({"beta", "alpha two", "delta"}));
}

// The favourites page lets an unmarked row go at once and keeps the search over the rest.
TEST_F(PlaylistViewGuiTest, AFavouriteRemovedWhileSearchingLeavesTheOtherMatchesShown) {
    const QList<Track> tracks = {addTrack("alpha one"), addTrack("beta"), addTrack("alpha two")};
    // All three tracks are marked at once, before the page is built and reads them.
    ASSERT_TRUE(library.db().execute("UPDATE tracks SET is_favorite = 1"));
    auto page = showFavorites();
    ASSERT_EQ(page->tracks().size(), 3);
    page->setSearchText("alpha");
    TrackTableView* table = page->table();
    ASSERT_EQ(table->model()->rowCount(), 2);
    const QList<Track> chosen = table->menuTracks(1);
    ASSERT_EQ(titles(chosen), QStringList({"alpha two"}));
    table->performMenuEntry(TrackMenuEntry::item("Remove", TrackMenuEntry::Action::removeFromPlaylist), chosen);
    // There is no polling before this check: the row has to leave the table within the call
    // itself. The write to the database may come later and is awaited next.
    EXPECT_EQ(titles(table->displayedTracks()), QStringList({"alpha one"}));
    EXPECT_TRUE(Polling::until([&] {
        return library.scalar("SELECT group_concat(title) FROM (SELECT title FROM tracks WHERE "
                              "is_favorite = 1 ORDER BY id)") == "alpha one,beta";
    }));
    page->setSearchText("");
    EXPECT_EQ(titles(table->displayedTracks()), QStringList({"alpha one", "beta"}));
}

TEST_F(PlaylistViewGuiTest, ReloadsOnlyForItsOwnPlaylistAndFollowsARename) {
    const Playlist mine = makePlaylist("Mine", {addRow("a")});
    const Playlist other = makePlaylist("Other", {addRow("b")});
    auto page = showPlaylist(mine);
    const int reads = page->reads();
    auto& center = NotificationCenter::defaultCenter();
    // None of these three notices concerns the page: one names another playlist, one names none,
    // and one is about favourites, which a plain playlist does not follow.
    center.post(Notifications::playlistContentChanged, {}, {{"playlistId", qint64(other.id)}});
    center.post(Notifications::playlistContentChanged);
    center.post(Notifications::trackFavoriteChanged);
    // A wrongly started reload gets time to show up in the counter before it is compared.
    Polling::runFor(50);
    EXPECT_EQ(page->reads(), reads);
    center.post(Notifications::playlistContentChanged, {}, {{"playlistId", qint64(mine.id)}});
    waitForLoad(*page);
    // Exactly one more read is expected, so a matching notice must not start a second load.
    EXPECT_EQ(page->reads(), reads + 1);

    ASSERT_TRUE(PlaylistDAO(library.db()).renamePlaylist(mine.id, "Renamed <b>").ok());
    center.post(Notifications::playlistsChanged);
    EXPECT_TRUE(Polling::until([&] { return page->header()->titleLabel()->text() == "Renamed <b>"; }));
    // The name contains markup characters on purpose. The label must show them as text and not as
    // bold type.
    EXPECT_EQ(page->header()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->table()->config().removeFromPlaylistLabel, "Remove from Renamed <b>");
}

TEST_F(PlaylistViewGuiTest, EditInfoOpensOneSheetAfterSearchesAndRenames) {
    const Playlist mix = makePlaylist("Mix", {addRow("alpha"), addRow("beta")});
    auto page = showPlaylist(mix);
    // Two searches and a rename come first, since each might set up the table's handlers again. If
    // a handler were then attached more than once, a single request would open several sheets.
    page->setSearchText("a");
    page->setSearchText("al");
    ASSERT_TRUE(PlaylistDAO(library.db()).renamePlaylist(mix.id, "Renamed").ok());
    NotificationCenter::defaultCenter().post(Notifications::playlistsChanged);
    ASSERT_TRUE(Polling::until([&] { return page->header()->titleLabel()->text() == "Renamed"; }));
    // Calls the table's edit handler directly with the tracks shown, in place of a choice from the
    // menu.
    page->table()->config().onEditTrack(page->table()->displayedTracks());
    Polling::runFor(20);
    EXPECT_EQ(page->findChildren<TrackEditorView*>().size(), 1);
    for (TrackEditorView* sheet : page->findChildren<TrackEditorView*>()) {
        sheet->reject();
    }
    Polling::runFor(20);
    // Once the sheet is closed the page must have no tracks waiting to be edited.
    EXPECT_FALSE(page->tracksToEdit().has_value());
}

TEST_F(PlaylistViewGuiTest, TheToolbarFieldLeavesWithThePage) {
    // The layout is declared before the page and lives longer, so it can be asked about its field
    // after the page is gone.
    MainLayout layout(services());
    auto page = showPlaylist(makePlaylist("Mix", {addRow("a")}));
    // A QPointer turns null when its widget is deleted, which makes the check after page.reset()
    // possible.
    QPointer<QWidget> field = page->toolbarField();
    // This moves the field into the toolbar, so the toolbar is its parent and not the page.
    // Deleting the page must still take the field with it, and the layout must forget it.
    layout.setPageField(field);
    EXPECT_EQ(field->parentWidget()->objectName(), "toolbar");
    EXPECT_EQ(qobject_cast<SearchTextField*>(field.data())->placeholderText(), "Search songs");
    page.reset();
    EXPECT_TRUE(field.isNull());
    EXPECT_EQ(layout.pageField(), nullptr);
}

// ---- editing

TEST_F(PlaylistViewGuiTest, RemovingThreeTracksDeletesThreeEntriesWithANoticeAndAnUndoEach) {
    const QList<Track> tracks = {addRow("a"), addRow("b"), addRow("c"), addRow("d")};
    const Playlist playlist = makePlaylist("Mix", tracks);
    auto page = showPlaylist(playlist);
    QStringList actions;
    // Serves as the receiver for the observer. It is declared after actions, so it is destroyed
    // before the list that the callback writes to.
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(
        &owner, Notifications::playlistContentChanged,
        [&](const Notification& n) { actions << n.userInfo.value("action").toString(); });
    // The ids are those of a, b and d, so c alone stays. Each id is removed on its own, which
    // gives three notices and three undo steps.
    page->table()->config().onRemoveFromPlaylist({tracks[0].id, tracks[1].id, tracks[3].id});
    EXPECT_TRUE(Polling::until([&] { return actions.size() == 3 && !page->isLoading(); }));
    EXPECT_EQ(actions, QStringList({"track_removed", "track_removed", "track_removed"}));
    EXPECT_EQ(undo.undoStack().count(), 3);
    // The last notice may start another load after the poll above has ended, so the page gets time
    // to settle before its list is read.
    waitForLoad(*page);
    EXPECT_EQ(titles(page->tracks()), QStringList({"c"}));
    // The stored counter of the playlist has to follow the removals too, and not only the rows.
    EXPECT_EQ(library.scalar("SELECT track_count FROM playlists WHERE id = ?", {playlist.id}), "1");
}

// Delete and Backspace take the selected rows off a plain page, as the menu's remove item does; a
// smart page offers no remove, so the keys leave it alone.
TEST_F(PlaylistViewGuiTest, DeleteAndBackspaceRemoveTheSelectedRows) {
    const QList<Track> tracks = {addRow("a"), addRow("b"), addRow("c"), addRow("d")};
    const Playlist playlist = makePlaylist("Mix", tracks);
    auto page = showPlaylist(playlist);
    TrackTableView* table = page->table();
    // Selects exactly the given rows, also when they are not neighbours. The first of them then
    // becomes the current row with NoUpdate, which moves the current cell and leaves the selection
    // as it is.
    const auto select = [&](std::initializer_list<int> rows) {
        table->clearSelection();
        for (const int row : rows) {
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        table->selectionModel()->setCurrentIndex(table->model()->index(*rows.begin(), 0),
                                                 QItemSelectionModel::NoUpdate);
    };
    table->setFocus();
    // Rows 0 and 2 are "a" and "c". After their removal row 1 is "d", which the Backspace below
    // takes away.
    select({0, 2});
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(Polling::until([&] { return !page->isLoading() && page->tracks().size() == 2; }));
    EXPECT_EQ(titles(page->tracks()), QStringList({"b", "d"}));
    select({1});
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_TRUE(Polling::until([&] { return !page->isLoading() && page->tracks().size() == 1; }));
    EXPECT_EQ(titles(page->tracks()), QStringList({"b"}));
    EXPECT_EQ(library.scalar("SELECT track_count FROM playlists WHERE id = ?", {playlist.id}), "1");
    // Two rows went with Delete and one with Backspace, and each has its own undo step.
    EXPECT_EQ(undo.undoStack().count(), 3) << "each removal can be undone";

    const Track hit = addRow("Hit");
    // This title matches the rule, so the smart page has a row that could be selected and the key
    // press is a real trial.
    auto smart = showPlaylist(makePlaylist("Hits", {hit}, true, titleRule("Hit")));
    ASSERT_EQ(smart->tracks().size(), 1);
    smart->table()->setFocus();
    smart->table()->selectRow(0);
    QTest::keyClick(smart->table(), Qt::Key_Delete);
    playlists.playlistQueue().sync([] {}); // a removal would have been queued there
    // Delivers anything that the queue has sent back to the main thread, so a wrong removal would
    // be visible in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.undoStack().count(), 3);
    EXPECT_EQ(smart->tracks().size(), 1);
}

// "#" is the place in the playlist: the album's track numbers would read 7, 3 here, and a search
// keeps each row's place in the whole list. The favourites page keeps the album track numbers.
TEST_F(PlaylistViewGuiTest, TheNumberColumnIsThePlaceInThePlaylist) {
    // The track is read before its number is written, so the returned copy does not carry the
    // number. The tests use only its id and title.
    const auto numbered = [&](const QString& title, std::int64_t number) {
        Track t = addRow(title);
        EXPECT_TRUE(library.db().execute("UPDATE tracks SET track_number = ? WHERE id = ?", {number, t.id}));
        return t;
    };
    const QList<Track> tracks = {numbered("Seven", 7), numbered("Three", 3), numbered("Nine", 9)};
    auto page = showPlaylist(makePlaylist("Mix", tracks));
    QAbstractItemModel* model = page->table()->model();
    const int number = TrackTableColumns::section(TrackTableColumn::trackNumber);
    // Reads the table as shown, one "number=title" entry per row. Inside this test the name hides
    // the fixture's own column() helper.
    const auto column = [&] {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            out << model->index(row, number).data().toString() + "=" +
                       model->index(row, TrackTableColumns::section(TrackTableColumn::title)).data().toString();
        }
        return out;
    };
    EXPECT_EQ(column(), QStringList({"1=Seven", "2=Three", "3=Nine"}));
    page->setSearchText("n");
    // "Three" has no "n" and is hidden. "Nine" keeps its place 3 although it is now the second
    // row.
    EXPECT_EQ(column(), QStringList({"1=Seven", "3=Nine"}));
    page->setSearchText("");
    model->sort(number, Qt::DescendingOrder);
    EXPECT_EQ(column(), QStringList({"3=Nine", "2=Three", "1=Seven"})) << "the sort follows the places";

    for (const Track& t : tracks) {
        ASSERT_TRUE(library.db().execute("UPDATE tracks SET is_favorite = 1 WHERE id = ?", {t.id}));
    }
    auto favorites = showFavorites();
    QStringList numbers;
    for (int row = 0; row < favorites->table()->model()->rowCount(); ++row) {
        numbers << favorites->table()->model()->index(row, number).data().toString();
    }
    // The order of the favourites page is not the point here, so the numbers are sorted before
    // they are compared. Sorting them as text is enough for single digits.
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({"3", "7", "9"}));
}

// A track is in a playlist once: adding it again says so instead of doing nothing silently.
TEST_F(PlaylistViewGuiTest, AddingATrackAlreadyInThePlaylistSaysSo) {
    const Track a = addRow("a");
    const Track b = addRow("b");
    const Playlist target = makePlaylist("Target", {a});
    auto page = showPlaylist(makePlaylist("Source", {a, b}));
    TrackMenuEntry add = TrackMenuEntry::item("Target", TrackMenuEntry::Action::addToPlaylist);
    // The entry's title is only a label, and this id tells which playlist receives the tracks.
    add.playlistId = target.id;
    struct Case {
        QList<Track> added;
        QString note;
        QString stored;
    };
    // The cases build on each other. The target starts with a, the second case adds b to it, and
    // the third finds both already there. The same two tracks therefore give different notes in
    // the last two cases.
    const QList<Case> cases = {
        {{a}, "Already in the playlist", QString::number(a.id)},
        {{a, b}, "1 of 2 tracks were already in the playlist", QString("%1 %2").arg(a.id).arg(b.id)},
        {{a, b}, "Already in the playlist", QString("%1 %2").arg(a.id).arg(b.id)},
    };
    for (const Case& c : cases) {
        page->table()->performMenuEntry(add, c.added);
        ASSERT_NE(page->table()->note(), nullptr);
        EXPECT_TRUE(page->table()->note()->isVisible());
        EXPECT_EQ(page->table()->note()->text(), c.note);
        // Reads the ids in position order, so a track stored twice or moved by the second attempt
        // would show here.
        EXPECT_EQ(library.sqlite3(QString("SELECT group_concat(track_id, ' ') FROM (SELECT track_id FROM "
                                          "playlist_tracks WHERE playlist_id = %1 ORDER BY position)")
                                      .arg(target.id)),
                  c.stored);
    }
    // With no track already there the note is empty, so nothing has to be said.
    EXPECT_EQ(PlaylistMenuHelper::alreadyThereNote(0, 3), "");
}

TEST_F(PlaylistViewGuiTest, AReorderStoresEveryPositionAndPlayFollowsIt) {
    const QList<Track> tracks = {addTrack("one"), addTrack("two"), addTrack("three"), addTrack("four")};
    const Playlist playlist = makePlaylist("Mix", tracks);
    auto page = showPlaylist(playlist);
    ASSERT_TRUE(page->table()->config().allowReorder);
    // The first of four dropped below the third.
    const QList<qint64> order = {tracks[1].id, tracks[2].id, tracks[0].id, tracks[3].id};
    // The call takes the ids of the whole playlist in their new order, not a single move. "one"
    // goes from place 0 to 2, "two" and "three" each move up by one, and "four" keeps place 3.
    page->reorderTracks(order);
    EXPECT_TRUE(Polling::until([&] { return titles(page->tracks()).first() == "two"; }));
    // The positions must run from 0 without gaps, also for the entry that did not move.
    EXPECT_EQ(positions(playlist.id), QString("%1:0 %2:1 %3:2 %4:3")
                                          .arg(tracks[1].id)
                                          .arg(tracks[2].id)
                                          .arg(tracks[0].id)
                                          .arg(tracks[3].id));
    page->playAll();
    settle();
    EXPECT_EQ(titles(queue.queue()), QStringList({"two", "three", "one", "four"}));

    // This search hides only "three". A drag in the remaining rows would not tell where the hidden
    // entry belongs.
    page->setSearchText("o");
    EXPECT_FALSE(page->table()->config().allowReorder) << "no drag while a search hides entries";
    page->setSearchText("");
    EXPECT_TRUE(page->table()->config().allowReorder);
}

TEST_F(PlaylistViewGuiTest, AFailedReorderStoresNothingAndShowsTheStoredOrder) {
    const QList<Track> tracks = {addRow("one"), addRow("two"), addRow("three")};
    const Playlist playlist = makePlaylist("Mix", tracks);
    auto page = showPlaylist(playlist);
    const QString before = positions(playlist.id);
    // The trigger refuses to store a position for the first track, which the new order puts last.
    // Other entries may already have been written by then, so their positions have to be taken
    // back as well.
    ASSERT_TRUE(
        library.db().execute(QString("CREATE TRIGGER no_last BEFORE UPDATE OF position ON playlist_tracks "
                                     "WHEN NEW.track_id = %1 BEGIN SELECT RAISE(ABORT, 'no'); END")
                                 .arg(tracks[0].id)));
    const int reads = page->reads();
    page->reorderTracks({tracks[2].id, tracks[1].id, tracks[0].id});
    // The failure has to make the page read again, or the table could go on showing the order that
    // was not stored.
    EXPECT_TRUE(Polling::until([&] { return page->reads() > reads && !page->isLoading(); }));
    EXPECT_EQ(positions(playlist.id), before);
    EXPECT_EQ(titles(page->table()->displayedTracks()), QStringList({"one", "two", "three"}));
}

TEST_F(PlaylistViewGuiTest, ASmartPageOffersNeitherRemoveNorClear) {
    const Track hit = addRow("Match me");
    const QString rules = titleRule("Match");
    // The playlist is created without any tracks, so the row on the page can only come from its
    // rule.
    auto page = showPlaylist(makePlaylist("Smart", {}, true, rules));
    ASSERT_EQ(titles(page->tracks()), QStringList({"Match me"}));
    EXPECT_FALSE(page->table()->config().showRemoveFromPlaylist);
    EXPECT_FALSE(page->table()->config().allowReorder);
    EXPECT_EQ(buttons(*page), QStringList({"Play", "Edit Rules", "Export", "Delete Playlist"}));
    // Both methods are called directly, past the missing buttons and menu entries, and must do
    // nothing on a smart page.
    page->clearPlaylist();
    page->removeTracks({hit.id});
    // Gives a wrong write time to reach the database before the checks below.
    Polling::runFor(50);
    EXPECT_EQ(undo.undoStack().count(), 0);
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM playlist_tracks"), "0");
}

TEST_F(PlaylistViewGuiTest, ClearingThreeHundredFavouritesClearsThemAllWithFewReadsAndTheHeartFollows) {
    const Track playing = addTrack("playing");
    // With the track that is playing this makes 300 favourites.
    LibraryRows::addNumbered(library, 299);
    ASSERT_TRUE(library.db().execute("UPDATE tracks SET is_favorite = 1"));
    // The track is loaded after it was marked, so the copy held by the player starts out as a
    // favourite.
    player().playTrack(TrackDAO(library.db()).getTrack(playing.id).value());
    settle();
    ASSERT_TRUE(player().currentTrack()->isFavorite);
    auto page = showFavorites();
    ASSERT_EQ(page->tracks().size(), 300);
    page->setSearchText("Song 1"); // clear works on the loaded list, not the shown one
    const int reads = page->reads();
    page->clearPlaylist();
    EXPECT_TRUE(page->tracks().isEmpty()) << "the page lets them go at once";
    EXPECT_TRUE(Polling::until(
        [&] { return library.scalar("SELECT COUNT(*) FROM tracks WHERE is_favorite = 1") == "0"; }));
    settle();
    waitForLoad(*page);
    // The 300 changes must not cause a read each. Two are accepted at most.
    EXPECT_LE(page->reads() - reads, 2);
    EXPECT_TRUE(page->emptyState()->isVisible());
    // Clearing the favourites must not stop playback, so a current track is still expected before
    // its flag is read.
    ASSERT_TRUE(player().currentTrack());
    EXPECT_FALSE(player().currentTrack()->isFavorite) << "the player's notice named the track";
}

TEST_F(PlaylistViewGuiTest, TheAlertsNameThePageAndDeleteMovesTheSelectionAway) {
    // The name has quotation marks of its own, and the messages must show them unchanged inside
    // the pair they add.
    const Playlist playlist = makePlaylist("Road \"Trip\"", {addRow("a")});
    auto page = showPlaylist(playlist);
    bool dismissed = false;
    // Stands for the owner of the page, which would move its selection elsewhere when told.
    page->setDismiss([&] { dismissed = true; });
    QMessageBox* clear = page->requestClear();
    EXPECT_EQ(clear->windowTitle(), "Clear Playlist");
    EXPECT_EQ(clear->text(), "Are you sure you want to remove all songs from \"Road \"Trip\"\"?");
    // Refusing the first question leaves the playlist as it was, and the same page can then ask
    // the second one.
    clear->reject();
    QMessageBox* remove = page->requestDelete();
    EXPECT_EQ(remove->windowTitle(), "Delete Playlist");
    EXPECT_EQ(remove->text(),
              "Are you sure you want to delete \"Road \"Trip\"\"? This action cannot be undone.");
    EXPECT_EQ(remove->textFormat(), Qt::PlainText);
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* b : remove->buttons()) {
        // The button is found by its role, so its text can be checked on its own afterwards.
        if (remove->buttonRole(b) == QMessageBox::DestructiveRole) {
            confirm = b;
        }
    }
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Delete");
    confirm->click();
    // Checked straight after the click, without polling: the page asks to be left at once and does
    // not wait for the playlist to vanish from the database.
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(Polling::until([&] { return library.scalar("SELECT COUNT(*) FROM playlists") == "0"; }));
    EXPECT_TRUE(Polling::until([&] { return undo.undoStack().count() == 1; }));
}

TEST_F(PlaylistViewGuiTest, ClearingAPlainPlaylistIsOneNoticeWithoutUndo) {
    const Playlist playlist = makePlaylist("Mix", {addRow("a"), addRow("b"), addRow("c")});
    auto page = showPlaylist(playlist);
    QList<QVariantMap> infos;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(&owner, Notifications::playlistContentChanged,
                                                    [&](const Notification& n) { infos << n.userInfo; });
    // Only "a" is shown now, but all three entries have to go.
    page->setSearchText("a");
    page->clearPlaylist();
    EXPECT_TRUE(Polling::until([&] { return !infos.isEmpty() && page->tracks().isEmpty(); }));
    // The poll ends with the first notice. This extra time would let a second one arrive and spoil
    // the count.
    Polling::runFor(30);
    ASSERT_EQ(infos.size(), 1);
    // The notice carries the playlist id and nothing else, unlike the one for a removed track,
    // which also has an "action" entry.
    EXPECT_EQ(infos[0], QVariantMap({{"playlistId", qint64(playlist.id)}}));
    EXPECT_EQ(undo.undoStack().count(), 0);
    EXPECT_EQ(library.scalar("SELECT track_count FROM playlists WHERE id = ?", {playlist.id}), "0");
}

TEST_F(PlaylistViewGuiTest, ExportProposesAFileNameAndReportsAFailure) {
    // A slash and a null character cannot be part of a file name, so each becomes "-". The name
    // ".." would mean a folder and is replaced by "Playlist".
    EXPECT_EQ(PlaylistView::exportFileName("Road Trip"), "Road Trip.m3u8");
    EXPECT_EQ(PlaylistView::exportFileName("A/B"), "A-B.m3u8");
    EXPECT_EQ(PlaylistView::exportFileName(QString("A") + QChar(0) + "B"), "A-B.m3u8");
    EXPECT_EQ(PlaylistView::exportFileName(".."), "Playlist.m3u8");

    const Playlist playlist = makePlaylist("Road Trip", {addRow("a"), addRow("b")});
    auto page = showPlaylist(playlist);
    page->setSearchText("a");
    QString proposed;
    const QString file = dir.filePath("out.m3u8");
    // Replaces the choice of a path, so no file dialog opens. The callback keeps the proposed name
    // and answers with a path in the test's own folder.
    page->setChooseExportPath([&](QWidget*, const QString& name) {
        proposed = name;
        return file;
    });
    // The file and the note are checked right after this call, so the export has to be complete
    // when it returns.
    page->exportPlaylist();
    EXPECT_EQ(proposed, "Road Trip.m3u8");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // An extended M3U file has one "#EXTINF" line per track, so two lines mean that "b" was
    // written although the search hides it.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).count("#EXTINF"), 2)
        << "every loaded track, search or not";
    EXPECT_EQ(page->exportAlert(), nullptr);
    ASSERT_NE(page->table()->note(), nullptr) << "a written file is confirmed";
    EXPECT_EQ(page->table()->note()->text(), "Exported 2 tracks to " + file);

    // A folder that cannot take the file: its path names a plain file (a read-only folder would
    // not stop a test run as root).
    const QString notAFolder = dir.filePath("plain");
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The path treats the plain file as a folder, so the file cannot be opened for writing and the
    // export has to end with an alert.
    page->setChooseExportPath([&](QWidget*, const QString&) { return notAFolder + "/out.m3u8"; });
    page->exportPlaylist();
    ASSERT_NE(page->exportAlert(), nullptr);
    EXPECT_EQ(page->exportAlert()->windowTitle(), PlaylistManager::exportFailedTitle);
    EXPECT_FALSE(page->exportAlert()->text().isEmpty());
}

} // namespace
