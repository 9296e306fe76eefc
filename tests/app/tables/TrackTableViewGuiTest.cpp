/*
 * Drives a real TrackTableView by mouse, keyboard, menu, drag and header, and checks what reaches
 * the library, the play queue and the page's callbacks. The fixture builds the table on a test
 * library and records playlist notices; its helpers fill rows, select them and carry out a menu
 * entry by title. Menu tests mostly read the entries as data and run them without opening a menu,
 * while input tests show the window and wait for it to be exposed first. Favourite and queue
 * changes arrive later, so those tests wait for them.
 */
#include "app/tables/TrackContextMenu.h"
#include "app/tables/TrackDragPayload.h"
#include "app/tables/TrackRatingDelegate.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "database/PlaylistDAO.h"
#include "platform/FileManager.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDBusConnection>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Entry = TrackMenuEntry;
using Action = TrackMenuEntry::Action;

// A separator is written as "-", so that the expected lists can show where the menu is divided.
QStringList titlesOf(const QList<Entry>& entries) {
    QStringList titles;
    for (const Entry& e : entries) {
        titles << (e.kind == Entry::Kind::separator ? QStringLiteral("-") : e.title);
    }
    return titles;
}

// Looks at the top level only; a submenu is searched by a second call on its children. The result
// points into the given list and lasts no longer than that list, so on a temporary one it can only
// tell whether the entry is there.
const Entry* find(const QList<Entry>& entries, const QString& title) {
    for (const Entry& e : entries) {
        if (e.title == title) {
            return &e;
        }
    }
    return nullptr;
}

QStringList trackTitles(const QList<Track>& tracks) {
    QStringList titles;
    for (const Track& t : tracks) {
        titles << t.title;
    }
    return titles;
}

// Stands in for the desktop's file manager on the test run's session bus.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding the URIs of that call, so one call with three files can be
    // told from three calls.
    QList<QStringList> calls;
public slots:
    // The slot's name and parameters form the D-Bus method that callers look for, so renaming it
    // would break the match. The second parameter is the startup id, which does not matter here.
    void ShowItems(const QStringList& uris, const QString&) { calls.append(uris); }
};

// Shares one library, queue and player between the table and the checks. Members are initialised
// in the order they are declared, before SetUp() runs, so services has to stay above table, which
// is built from it.
class TrackTableViewGuiTest : public player_fixture::PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        // Listens to all names and keeps two. A notice is stored as its name, followed by ":" and
        // the playlist id if it carries one, so that a whole sequence can be compared as a list of
        // strings.
        NotificationCenter::defaultCenter().addObserver(&owner, {}, [this](const Notification& n) {
            if (n.name == Notifications::playlistsChanged ||
                n.name == Notifications::playlistContentChanged) {
                const QVariant id = n.userInfo.value("playlistId");
                posted << n.name + (id.isValid() ? ":" + id.toString() : QString());
            }
        });
    }

    // Library tracks "t0" … "t<n-1>" in the table, in that order.
    void fill(int n) {
        QList<Track> tracks;
        for (int i = 0; i < n; ++i) {
            tracks << libraryTrack(QStringLiteral("t%1").arg(i));
        }
        table.setTracks(tracks);
    }
    // The track is read back after it is stored, so the row has the id and the values the library
    // holds for it.
    Track libraryTrack(const QString& title) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        const std::int64_t id = library.addTrack(m);
        return TrackDAO(library.db()).getTrack(id).value();
    }
    // A track the library knows nothing about. The callers give it a negative id, which no library
    // row in these tests has.
    static Track outsideTrack(const QString& title, std::int64_t id) {
        Track t;
        t.id = id;
        t.title = title;
        t.filePath = "/elsewhere/" + title + ".flac";
        return t;
    }
    std::int64_t playlist(const QString& name, bool smart = false) {
        Playlist p;
        p.name = name;
        p.isSmartPlaylist = smart;
        p.dateCreated = p.dateModified = QDateTime::currentDateTime();
        return PlaylistDAO(library.db()).createPlaylist(p);
    }
    // Starts from an empty selection and adds whole rows one by one. The order of the numbers has
    // no effect on the order of the menu's tracks.
    void select(std::initializer_list<int> rows) {
        table.clearSelection();
        for (const int row : rows) {
            table.selectionModel()->select(table.model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Carries out an entry as the menu would, on the tracks the menu takes for that row, without
    // opening it. The entry must be offered at that moment, so its title has to fit the present
    // state, such as "Add to" or "Remove from Favorites". The assertion leaves only this helper;
    // the calling test goes on.
    void choose(int row, const QString& title, const QString& submenu = {}) {
        const QList<Entry> entries = table.contextMenuEntries(row);
        const Entry* holder = submenu.isEmpty() ? nullptr : find(entries, submenu);
        const Entry* entry = find(holder ? holder->children : entries, title);
        ASSERT_TRUE(entry) << title.toStdString();
        table.performMenuEntry(*entry, table.menuTracks(row));
        settle();
    }
    // One value for each library track in id order, with "-" for NULL: ratings 3, none and 3 read
    // "3 - 3". The inner query sorts before the values are joined. The name becomes part of the
    // SQL text because a column name cannot be bound as a parameter.
    QString column(const QString& name) {
        return scalar("SELECT group_concat(ifnull(" + name + ", '-'), ' ') FROM (SELECT " + name +
                      " FROM tracks ORDER BY id)");
    }
    // The favourite write runs on the database queue and comes back to the rows later: wait until
    // both the library and the rows shown say `stored` (is_favorite of every track, in id order).
    bool favouritesSettle(const QString& stored) {
        const auto rowsSay = [&] {
            QStringList flags;
            for (const Track& t : table.displayedTracks()) {
                flags << (t.isFavorite ? "1" : "0");
            }
            return flags.join(' ') == stored;
        };
        return QTest::qWaitFor([&] { return column("is_favorite") == stored && rowsSay(); }, 30000);
    }
    QPoint starCenter(int row, int star) {
        const QRect cell =
            table.visualRect(table.model()->index(row, TrackTableColumns::section(TrackTableColumn::rating)));
        return {cell.left() + TrackRatingDelegate::kInset + (star - 1) * 14 + 6, cell.center().y()};
    }

    AppServices makeServices() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.player = &player();
        s.queue = &queue;
        return s;
    }

    AppServices services = makeServices();
    TrackTableView table{services};
    QObject owner;
    QStringList posted;
};

TEST_F(TrackTableViewGuiTest, ARatingCellClickStoresTheStarAndAClickOnItClearsIt) {
    // This test works on a table of its own, made on the same services and shown in a window,
    // since the clicks need cells with a real place on screen.
    TrackTableView shown(services);
    shown.resize(900, 300);
    QList<Track> rows{libraryTrack("a"), outsideTrack("outside", -1)};
    shown.setTracks(rows);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    table.setTracks({}); // the fixture's own table stays empty

    const auto click = [&](int row, int star) {
        const QRect cell =
            shown.visualRect(shown.model()->index(row, TrackTableColumns::section(TrackTableColumn::rating)));
        // Stars are 14 pixels apart and the click lands 6 pixels into one: star 3 is hit (3 - 1) *
        // 14 + 6 = 34 pixels past the inset.
        QTest::mouseClick(
            shown.viewport(), Qt::LeftButton, {},
            {cell.left() + TrackRatingDelegate::kInset + (star - 1) * 14 + 6, cell.center().y()});
    };
    click(0, 3);
    EXPECT_EQ(scalar("SELECT rating FROM tracks WHERE id = ?", {rows[0].id}), "3");
    EXPECT_EQ(shown.displayedTracks()[0].rating, 3) << "the row is read again";
    EXPECT_EQ(shown.model()->index(0, 6).data(TrackTableModel::RatingRole).toInt(), 3);
    // The same star again takes the rating away: NULL is stored, not 0, and the row has no value
    // at all.
    click(0, 3);
    EXPECT_EQ(scalar("SELECT ifnull(rating, 'NULL') FROM tracks WHERE id = ?", {rows[0].id}), "NULL");
    EXPECT_FALSE(shown.displayedTracks()[0].rating.has_value());
    click(0, 5);
    EXPECT_EQ(shown.displayedTracks()[0].rating, 5);

    // The whole library is compared, so a write to another track or table would be noticed too.
    const QString before = library.libraryDump();
    click(1, 2);
    EXPECT_EQ(library.libraryDump(), before);
    EXPECT_FALSE(shown.displayedTracks()[1].rating.has_value()) << "an outside file's stars do not move";
}

TEST_F(TrackTableViewGuiTest, TheMenuActsOnTheClickedRowOrOnTheSelectionHoldingIt) {
    fill(6);
    struct Case {
        std::initializer_list<int> selected;
        int clicked;
        QStringList tracks;
        QString edit;
    };
    // A row outside the selection is taken alone, as with row 4 beside 0, 1 and 2. A row inside it
    // brings the whole selection along in row order, so 5, 1, 3 gives t1, t3, t5, and the edit
    // item then shows the count.
    const Case cases[] = {
        {{0, 1, 2}, 4, {"t4"}, "Edit Info"},
        {{0, 2, 4}, 2, {"t0", "t2", "t4"}, "Edit 3 Tracks..."},
        {{5, 1, 3}, 5, {"t1", "t3", "t5"}, "Edit 3 Tracks..."},
        {{}, 0, {"t0"}, "Edit Info"},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(trackTitles(table.menuTracks(c.clicked)), c.tracks);
        const QList<Entry> entries = table.contextMenuEntries(c.clicked);
        EXPECT_EQ(titlesOf(entries),
                  (QStringList{"Play Now", "Add to Queue", "Play Next", "-", "Add to Favorites", "Rate",
                               "Add to Playlist", "-", c.edit, "Show in File Manager"}));
    }
    // Six rows are numbered 0 to 5, so 6 is the first row that is not there.
    EXPECT_TRUE(table.menuTracks(6).isEmpty()) << "below the last row";
    EXPECT_TRUE(table.contextMenuEntries(6).isEmpty());
    EXPECT_EQ(table.showContextMenu(-1, {}), nullptr);
}

TEST_F(TrackTableViewGuiTest, ARightClickOpensTheMenuOnlyOverARow) {
    fill(3);
    table.resize(900, 400);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Counts the visible menus and closes them too, so each check starts with none open. The short
    // run lets the closing finish before the next click.
    const auto openMenus = [&] {
        int open = 0;
        for (QMenu* menu : table.findChildren<QMenu*>("TrackTableMenu")) {
            open += menu->isVisible() ? 1 : 0;
            menu->close();
        }
        Polling::runFor(20);
        return open;
    };
    const auto rightClick = [&](QPoint at, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse) {
        // The event needs the place twice, within the viewport and on the screen. It goes to the
        // viewport, whose coordinates start at the first row below the header.
        QContextMenuEvent event(reason, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &event);
        Polling::runFor(20);
    };
    // Three rows end at 3 * kRowHeight, so this point is 30 pixels below the last one.
    rightClick({300, 3 * TrackTableView::kRowHeight + 30});
    EXPECT_EQ(openMenus(), 0) << "below the last row";
    rightClick(table.visualRect(table.model()->index(1, 2)).center());
    EXPECT_EQ(openMenus(), 1);
    // A menu key has no mouse position of its own, so the current row has to be set first; the
    // point sent along is just a corner.
    table.setCurrentIndex(table.model()->index(2, 0));
    rightClick({0, 0}, QContextMenuEvent::Keyboard);
    EXPECT_EQ(openMenus(), 1) << "the menu key opens it for the current row";
}

TEST_F(TrackTableViewGuiTest, TheMenusSubmenusAndTheRemoveItemFollowTheConfig) {
    fill(1);
    QList<Entry> entries = table.contextMenuEntries(0);
    // Points into entries, which is filled again further down, so it must not be used after that.
    const Entry* rate = find(entries, "Rate");
    ASSERT_TRUE(rate);
    EXPECT_EQ(titlesOf(rate->children),
              (QStringList{"★☆☆☆☆", "★★☆☆☆", "★★★☆☆", "★★★★☆", "★★★★★", "-", "Remove Rating"}));
    EXPECT_EQ(titlesOf(find(entries, "Add to Playlist")->children), (QStringList{"Create New Playlist..."}))
        << "no playlists, no separator";

    TrackTableConfig config;
    // The callback alone does not bring the item into the menu; the flag set further down is
    // needed as well.
    config.onRemoveFromPlaylist = [](const QList<qint64>&) {};
    table.setConfig(config);
    EXPECT_FALSE(find(table.contextMenuEntries(0), "Remove from Playlist")) << "shown only when asked for";
    QList<qint64> removed;
    config.showRemoveFromPlaylist = true;
    config.removeFromPlaylistLabel = "Remove from Recently Opened";
    config.onRemoveFromPlaylist = [&](const QList<qint64>& ids) { removed = ids; };
    table.setConfig(config);
    entries = table.contextMenuEntries(0);
    // Entries 6 and 7: the remove item comes right after "Add to Playlist", before the separator,
    // and carries the page's own label.
    EXPECT_EQ(titlesOf(entries).mid(6, 2), (QStringList{"Add to Playlist", "Remove from Recently Opened"}));
    choose(0, "Remove from Recently Opened");
    EXPECT_EQ(removed, (QList<qint64>{table.displayedTracks()[0].id}));
}

TEST_F(TrackTableViewGuiTest, SeveralTracksAreAllMadeFavouritesAndOnlyAllFavouritesAreCleared) {
    fill(3);
    const QList<Track> rows = table.displayedTracks();
    // Written past the table, whose rows still say otherwise. They are read again and set below,
    // because the menu's wording goes by the rows shown.
    library.db().execute("UPDATE tracks SET is_favorite = 1 WHERE id = ?", {rows[1].id});
    QList<Track> fresh;
    for (const Track& t : rows) {
        fresh << TrackDAO(library.db()).getTrack(t.id).value();
    }
    table.setTracks(fresh);

    struct Step {
        std::initializer_list<int> selected;
        int clicked;
        QString item;
        QString stored; // is_favorite of t0 t1 t2 afterwards
    };
    // Each step starts from what the last one stored, beginning with 0 1 0. One track that is not
    // a favourite is enough for "Add to Favorites"; only when all of them are does the item say
    // "Remove from Favorites".
    const Step steps[] = {
        {{0, 1, 2}, 1, "Add to Favorites", "1 1 1"}, // the favourite among them stays one
        {{0, 1, 2}, 0, "Remove from Favorites", "0 0 0"},
        {{1}, 1, "Add to Favorites", "0 1 0"},
        {{1}, 1, "Remove from Favorites", "0 0 0"},
    };
    for (const Step& s : steps) {
        select(s.selected);
        choose(s.clicked, s.item);
        // Has to hold before the next step: until the rows show the new state, the menu would
        // still offer the old item and choose() would not find the next title.
        ASSERT_TRUE(favouritesSettle(s.stored))
            << s.item.toStdString() << ": " << column("is_favorite").toStdString();
    }
    EXPECT_TRUE(notices.take().contains("favorite:1"));
}

TEST_F(TrackTableViewGuiTest, RatingFromTheMenuWritesEveryMenuTrackAndShowsItAtOnce) {
    fill(3);
    // The outside file becomes row 3, after t0, t1 and t2.
    table.setTracks(table.displayedTracks() + QList<Track>{outsideTrack("outside", -4)});
    select({0, 2, 3});
    choose(0, "★★★☆☆", "Rate");
    // t1 was not selected and has no rating, hence the "-" in the middle.
    EXPECT_EQ(column("rating"), "3 - 3");
    EXPECT_EQ(table.displayedTracks()[0].rating, 3);
    EXPECT_EQ(table.displayedTracks()[2].rating, 3);
    EXPECT_FALSE(table.displayedTracks()[3].rating.has_value()) << "outside files are not written";
    // Rows 0, 2 and 3 are still selected, so clicking row 2 clears the rating of row 0 as well.
    choose(2, "Remove Rating", "Rate");
    EXPECT_EQ(column("rating"), "- - -");
    EXPECT_FALSE(table.displayedTracks()[0].rating.has_value());
}

TEST_F(TrackTableViewGuiTest, OutsideFilesAloneGetNoItemsThatWouldWriteTheLibrary) {
    table.setTracks({outsideTrack("x", -1), outsideTrack("y", -2), libraryTrack("lib")});
    // Both selected rows are outside files. The favourites, rating and playlist items are missing,
    // and with nothing between them the two separators stand next to each other.
    select({0, 1});
    // The tag editor writes only their files.
    EXPECT_EQ(titlesOf(table.contextMenuEntries(0)),
              (QStringList{"Play Now", "Add to Queue", "Play Next", "-", "-", "Edit 2 Tracks...",
                           "Show in File Manager"}));
    // One library track among the three brings the items back. The edit item counts all three,
    // while the favourite is stored for the library track alone.
    select({0, 1, 2});
    const QList<Entry> mixed = table.contextMenuEntries(2);
    EXPECT_TRUE(find(mixed, "Add to Favorites"));
    EXPECT_TRUE(find(mixed, "Edit 3 Tracks..."));
    choose(2, "Add to Favorites");
    // The tracks table holds a single row here, so the joined column is just "1".
    EXPECT_TRUE(QTest::qWaitFor([&] { return column("is_favorite") == "1"; }, 30000))
        << column("is_favorite").toStdString();
}

TEST_F(TrackTableViewGuiTest, AddToPlaylistListsManualPlaylistsAndAddsEachLibraryTrackOnce) {
    fill(2);
    const QList<Track> rows = table.displayedTracks();
    // The first track stands in the table twice, and an outside file comes last. Of the four
    // selected rows, two different library tracks remain to be added.
    table.setTracks({rows[0], rows[1], rows[0], outsideTrack("outside", -7)});
    const std::int64_t rock = playlist("Rock & Roll");
    playlist("Smart", true);
    const std::int64_t chill = playlist("Chill");
    select({0, 1, 2, 3});
    const QList<Entry> entries = table.contextMenuEntries(0);
    const Entry* add = find(entries, "Add to Playlist");
    ASSERT_TRUE(add);
    // By name in byte order; no smart playlist; "&" doubled so the menu keeps it.
    EXPECT_EQ(titlesOf(add->children), (QStringList{"Create New Playlist...", "-", "Chill", "Rock && Roll"}));
    // Index 3 follows the create item, the separator and "Chill". The id matters as the title is
    // escaped and is not the playlist's real name.
    EXPECT_EQ(add->children[3].playlistId, rock);

    // In a Qt menu a single "&" marks a shortcut letter and disappears from the text; two of them
    // show as one. The real menu must keep both.
    QMenu menu;
    TrackContextMenu::fill(menu, add->children, [](const Entry&) {});
    EXPECT_EQ(menu.actions().at(3)->text(), "Rock && Roll");

    // Positions count from 0 without a gap for the second copy or the outside file, and the stored
    // track count is 2, not 4.
    choose(0, "Rock && Roll", "Add to Playlist");
    EXPECT_EQ(
        scalar("SELECT group_concat(track_id || '@' || position, ' ') FROM (SELECT * FROM playlist_tracks "
               "WHERE playlist_id = ? ORDER BY position)",
               {rock}),
        QString("%1@0 %2@1").arg(rows[0].id).arg(rows[1].id));
    EXPECT_EQ(scalar("SELECT track_count FROM playlists WHERE id = ?", {rock}), "2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?", {chill}), "0");
    // One notice for the whole action, with the playlist's id, and none left over from creating
    // the three playlists.
    EXPECT_EQ(posted, (QStringList{"playlistContentChanged:" + QString::number(rock)}));
}

TEST_F(TrackTableViewGuiTest, PlayNowAndDoubleClickPlayWithEveryRowAsContext) {
    fill(20);
    QString played;
    qsizetype context = 0;
    table.setOnPlayTrack([&](const Track& t, const QList<Track>& rows) {
        played = t.title;
        context = rows.size();
    });
    // Row 9 is clicked but row 5 is selected too, so the first of the menu's tracks is played, t5.
    // The context is still all 20 rows and not the two selected.
    select({5, 9});
    choose(9, "Play Now");
    EXPECT_EQ(played, "t5");
    EXPECT_EQ(context, 20);

    table.resize(900, 700); // 20 rows of 24 leave empty space below
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Emptied so that a play caused by the next two double clicks can be seen.
    played.clear();
    QTest::mouseDClick(table.horizontalHeader()->viewport(), Qt::LeftButton, {}, {300, 5});
    // Makes sure the point used below, 10 pixels above the lower edge, really lies under the last
    // row; otherwise the click would hit a track.
    ASSERT_GT(table.viewport()->height() - 10, 20 * TrackTableView::kRowHeight);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, {300, table.viewport()->height() - 10});
    EXPECT_TRUE(played.isEmpty()) << "header and empty space play nothing";
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {},
                       table.visualRect(table.model()->index(3, 1)).center());
    EXPECT_EQ(played, "t3");
}

TEST_F(TrackTableViewGuiTest, ReturnPlaysTheCurrentRowAndTabLeavesTheTableInOneStep) {
    fill(5);
    QString played;
    table.setOnPlayTrack([&](const Track& t, const QList<Track>&) { played = t.title; });
    QWidget host;
    auto* before = new QLineEdit(&host);
    table.setParent(&host);
    // Declared after host and so run before host is destroyed. Without it host would delete the
    // table as its child, although the table is a member of the fixture and is destroyed again
    // with it.
    const auto release = qScopeGuard([&] { table.setParent(nullptr); }); // the fixture owns the table
    auto* after = new QLineEdit(&host);
    // The order is before, table, after, so that one Tab in either direction has a known target.
    QWidget::setTabOrder(before, &table);
    QWidget::setTabOrder(&table, after);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(table.hasFocus());
    // Two steps down from row 0 reach row 2, so the current row is the first one when the table
    // gets the focus by Tab.
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_EQ(played, "t2");
    played.clear();
    QTest::keyClick(&table, Qt::Key_Enter, Qt::ShiftModifier);
    EXPECT_TRUE(played.isEmpty()) << "Shift+Enter is someone else's";
    // The Enter key of the number pad comes with this modifier, which must not be treated like
    // Shift.
    QTest::keyClick(&table, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(played, "t2");
    QTest::keyClick(&table, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "one Tab leaves the table";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_TRUE(table.hasFocus());
    QTest::keyClick(&table, Qt::Key_Backtab);
    EXPECT_TRUE(before->hasFocus()) << "one Shift+Tab leaves it backwards";
}

TEST_F(TrackTableViewGuiTest, QueueItemsAppendOrPlaceTheMenuTracksNext) {
    fill(4);
    const QList<Track> rows = table.displayedTracks();
    // t3 is the current track, at index 0. "Add to Queue" puts t0 and t2 at the end, and "Play
    // Next" puts t1 right after t3 and before them.
    queue.setQueue({rows[3]}, 0);
    select({0, 2});
    choose(0, "Add to Queue");
    // The queue changes a little later. If the wait runs out, the comparison below fails and shows
    // what the queue holds.
    Polling::until([&] { return queue.queue().size() == 3; }, 2000);
    EXPECT_EQ(trackTitles(queue.queue()), (QStringList{"t3", "t0", "t2"}));
    select({1});
    choose(1, "Play Next");
    Polling::until([&] { return queue.queue().size() == 4; }, 2000);
    EXPECT_EQ(trackTitles(queue.queue()), (QStringList{"t3", "t1", "t0", "t2"}));
}

TEST_F(TrackTableViewGuiTest, HeaderClicksSortOnceAndFlipAndAPageUpdateShowsThePagesOrder) {
    QList<Track> page;
    for (const char* title : {"Track 10", "Track 2", "alpha"}) {
        page << libraryTrack(title);
    }
    table.setTracks(page);
    table.resize(900, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QHeaderView* header = table.horizontalHeader();
    // Section 1 is the title. The point is 20 pixels inside it, because a press near the border
    // would start a resize instead of a sort.
    const QPoint title(header->sectionViewportPosition(1) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    // One click must sort once: if it were handled twice, the list would already be in descending
    // order here.
    EXPECT_EQ(trackTitles(table.displayedTracks()), (QStringList{"alpha", "Track 2", "Track 10"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(trackTitles(table.displayedTracks()), (QStringList{"Track 10", "Track 2", "alpha"}));
    table.setTracks(page);
    EXPECT_EQ(trackTitles(table.displayedTracks()), (QStringList{"Track 10", "Track 2", "alpha"}));
}

TEST_F(TrackTableViewGuiTest, PagingKeepsTheSelectionAndTheScrollPosition) {
    QList<Track> rows;
    for (int i = 0; i < 1000; ++i) {
        Track t;
        t.id = i + 1;
        t.title = QString::number(i);
        rows << t;
    }
    int asked = 0;
    // Set before the rows are loaded and shown, so that a request made by the first painting would
    // be counted.
    table.setOnScrollNearEnd([&] { ++asked; });
    table.setTracks(rows);
    table.resize(900, 400);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    Polling::runFor(50);
    EXPECT_EQ(asked, 0) << "the first rows are far from the end";

    // With 1000 rows, asking starts at row 950, so showing row 960 in the middle brings such rows
    // into view and makes the table ask.
    table.scrollTo(table.model()->index(960, 0), QAbstractItemView::PositionAtCenter);
    select({958, 960});
    Polling::until([&] { return asked > 0; }, 2000);
    EXPECT_GT(asked, 0);
    const int scrolled = table.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // The ids go on from 1001 and the first 1000 rows are the same, so the update only adds rows
    // at the end. A reset would lose the selection and the scroll position.
    for (int i = 1000; i < 1100; ++i) {
        Track t;
        t.id = i + 1;
        t.title = QString::number(i);
        rows << t;
    }
    table.setTracks(rows);
    Polling::runFor(20);
    EXPECT_EQ(table.verticalScrollBar()->value(), scrolled);
    QList<int> selected;
    for (const QModelIndex& index : table.selectionModel()->selectedRows()) {
        selected << index.row();
    }
    // selectedRows() promises no order, so the rows are sorted before they are compared.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (QList<int>{958, 960}));
    EXPECT_EQ(table.model()->rowCount(), 1100);
}

TEST_F(TrackTableViewGuiTest, ADropBetweenRowsReordersWhenThePageAllowsIt) {
    QList<Track> rows;
    for (const char* title : {"A", "B", "C", "D"}) {
        rows << libraryTrack(title);
    }
    table.setTracks(rows);
    table.resize(900, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QList<qint64> reported;
    TrackTableConfig config;
    // The callback is there from the start, so the first drop is refused because of allowReorder
    // and not for want of a listener.
    config.onReorder = [&](const QList<qint64>& ids) { reported = ids; };

    const auto dropAbove = [&](int row) {
        QMimeData mime;
        // The first row, A, is dragged in every call; rows keeps the page's order and is not
        // touched by a drop.
        const QString payload = TrackDragPayload::encodeTrackIds({rows[0].id});
        mime.setData(TrackDragPayload::trackIdsType, payload.toUtf8());
        mime.setText(payload);
        const QRect cell = table.visualRect(table.model()->index(row, 1));
        // Two pixels below the row's upper edge counts as the gap above it; the middle of the row
        // would be a drop onto the row.
        const QPoint at(cell.center().x(), cell.top() + 2);
        // A drop has to be led in by enter and move events, as in a real drag, since the view
        // works out the target and whether it accepts it while the drag moves.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(table.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(table.viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(table.viewport(), &drop);
        return drop.isAccepted();
    };
    table.setConfig(config);
    EXPECT_FALSE(dropAbove(2)) << "reordering is off";
    EXPECT_EQ(trackTitles(table.displayedTracks()), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(reported.isEmpty());

    config.allowReorder = true;
    table.setConfig(config);
    EXPECT_TRUE(dropAbove(2));
    // The gap above row 2 lies between B and C, so A moves behind B.
    EXPECT_EQ(trackTitles(table.displayedTracks()), (QStringList{"B", "A", "C", "D"}));
    EXPECT_EQ(reported, (QList<qint64>{rows[1].id, rows[0].id, rows[2].id, rows[3].id}));
}

TEST_F(TrackTableViewGuiTest, ShowInFileManagerSelectsEveryFileAndTheAudioFileOfACueSubTrack) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus in this run";
    }
    QStringList openedFolders;
    // Takes the place of the real opener, so that no folder opens on the machine and an attempt to
    // open one is recorded. The list must stay empty, as the file manager on the bus answers.
    FileManager::setFolderOpener([&](const QUrl& folder) {
        openedFolders << folder.toLocalFile();
        return true;
    });
    FileManagerStandIn standIn;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "track-table-file-manager");
    // The object is registered before the service name, so that a caller who finds the name also
    // finds the object behind it.
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    AudioMetadata cue = TestLibrary::metadata("image", "Sub");
    // The path names a part of an audio file. The URI expected below ends at ".flac": without the
    // part after "#" and with the space written as %20.
    cue.filePath = "/music/Live Set/image.flac#track03";
    const std::int64_t cueId = library.addTrack(cue);
    Track plain = libraryTrack("plain");
    table.setTracks({plain, TrackDAO(library.db()).getTrack(cueId).value(), outsideTrack("far away", -2)});
    select({0, 1, 2});
    choose(0, "Show in File Manager");
    ASSERT_TRUE(Polling::until([&] { return !standIn.calls.isEmpty(); }));
    // Leaves time for further calls after the first, so that the count of one means all files went
    // in a single request.
    Polling::runFor(100);
    EXPECT_EQ(standIn.calls.size(), 1);
    EXPECT_EQ(standIn.calls.first(),
              (QStringList{"file:///music/plain.flac", "file:///music/Live%20Set/image.flac",
                           "file:///elsewhere/far%20away.flac"}));
    EXPECT_TRUE(openedFolders.isEmpty());

    // standIn is a local object, so it is taken off the bus before it goes out of scope.
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("track-table-file-manager");
    // The opener refers to the local openedFolders list, so it must not stay set after this test.
    FileManager::setFolderOpener({});
}

} // namespace

#include "TrackTableViewGuiTest.moc"
