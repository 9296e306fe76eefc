// The playlist, favourites, recently opened, radio and statistics pages in a main window on a real
// X screen, over a seeded library of real files and a generated play history.
#include "../LibraryPageFixture.h"

#include "app/ContentView.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarPlaylistCommands.h"
#include "app/tables/TrackMenuEntry.h"
#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "library/ExternalTrackManager.h"
#include "playback/RadioManager.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "playlists/views/PlaylistFileChooser.h"
#include "shared/Preferences.h"
#include "ui/Toast.h"
#include "ui/filechooser/FileChooserDialog.h"
#include "support/PrivateXServer.h"
#include "ui/Symbols.h"
#include "views/library/ActivityHeatmapGrid.h"
#include "views/library/GenreDonutChart.h"
#include "views/library/HeatmapCells.h"
#include "views/library/PlaylistView.h"
#include "views/library/RadioStationView.h"
#include "views/library/RecentlyOpenedView.h"
#include "views/library/StatsView.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Drives playlist, favourites, recently opened, radio and statistics pages through a main window
// and compares what they show with the database, the play queue and the player. The fixture writes
// one audio file per title, adds it to the library and spreads generated plays over them; the
// position of a title here is its index in the fixture's track list, which the tests use to name
// tracks. Both tests build the window from the same set of services, so a change made on a page
// can be checked in the managers behind it. Modal dialogs and alerts are worked from code while
// the window stays up.
const char* const kTitles[] = {"Blue Hour", "Late Set", "Smoke Rings", "Last Call"};

// The managers are fixture members and the window gets plain pointers to them. Each test's window
// is a local of the test body, so it is gone before TearDown() begins to take the managers apart.
class PagesX11GuiTest : public LibraryPageFixture {
protected:
    void SetUp() override {
        LibraryPageFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        int n = 0;
        for (const char* title : kTitles) {
            AudioFixtures::Spec spec;
            spec.frames = 3 * player_fixture::kRate;
            // The index gives each track its values: tones of 330, 440, 550 and 660, artists and
            // genres alternating, albums in pairs. Track 2, "Smoke Rings", is by Trio, on
            // "Nights", in "Bebop Jazz". Both genres contain the word Jazz, and the radio part
            // counts on all four tracks matching its station.
            spec.frequency = 330 + 110 * n;
            const std::optional<QString> file = AudioFixtures::make(spec, dir.path(), title);
            ASSERT_TRUE(file);
            AudioMetadata m = TestLibrary::metadata(title, title);
            m.filePath = *file;
            m.artist = QString(n % 2 ? "Quartet" : "Trio");
            m.album = QString(n < 2 ? "Evenings" : "Nights");
            m.genre = QString(n % 2 ? "Jazz" : "Bebop Jazz");
            m.duration = 3.0;
            m.sampleRate = player_fixture::kRate;
            // Read back from the database so that the kept copy carries the stored id. It is a
            // snapshot: later changes to the row do not show in it.
            tracks << TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
            ++n;
        }
        ASSERT_TRUE(
            library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 1)", {dir.path()}));
        // A year of plays: more of them in recent weeks.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        // Makes 800 plays, i from 0 to 799. The track is the lowest id plus (i * 7) % 4, which
        // runs 0, 3, 2, 1 and needs the four ids to be consecutive; each track gets 200 plays. The
        // time goes back (i * i) % 360 days and i * 97 seconds: i = 20 lands 40 days and 1940
        // seconds ago. The largest second offset is 77503, less than a day, so no play is 360 days
        // old or more.
        ASSERT_TRUE(library.db().execute(
            "INSERT INTO play_history (track_id, played_at, completed)\n"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 799)\n"
            "SELECT (SELECT MIN(id) FROM tracks) + (i * 7) % 4,\n"
            "       ? - ((i * i) % 360) * 86400 - (i * 97) % 80000, 1 FROM n",
            {now}));
    }
    // Starts from the base fixture's services and adds the managers made here. With nowPlaying
    // null the window has no control bar, so the favourites check has to look at the player's
    // track.
    AppServices windowServices() {
        AppServices s = services();
        s.playlists = &playlists;
        s.radio = &radio;
        s.externalTracks = &externalTracks();
        s.nowPlaying = nullptr;
        return s;
    }
    // Built on the first call, because it needs the player, the queue and the database to hand
    // over. Later calls return the same object, so a test that opens files works on the manager
    // the window already has.
    ExternalTrackManager& externalTracks() {
        if (!external) {
            external = std::make_unique<ExternalTrackManager>(
                ExternalTrackManager::Dependencies{library.db(), queue, player()});
        }
        return *external;
    }
    template <class Page> Page* shownPage(MainWindow& window) {
        return qobject_cast<Page*>(window.contentView()->mainLayout()->detailColumn()->topPage());
    }
    void screenshot(const QString& name) {
        // Runs on for a moment first, so that pending layout and painting reach the screen before
        // the picture is taken. Timers can fire in that time, which the export chooser's driver
        // below has to allow for.
        Polling::runFor(400);
        EXPECT_FALSE(PrivateXServer::current()->screenshot(name).isEmpty());
    }
    static QStringList titles(const QList<Track>& list) {
        QStringList out;
        for (const Track& t : list) {
            out << t.title;
        }
        return out;
    }
    // The order matters: the station is stopped and the import queue is synced with an empty job
    // before the base fixture is torn down, and the manager itself is destroyed last.
    void TearDown() override {
        radio.stopStation();
        if (external) {
            external->importQueue().sync([] {});
        }
        LibraryPageFixture::TearDown();
        external.reset();
    }

    QList<Track> tracks;
    // Members are built in the order they are declared, and the playlist manager is handed the
    // undo manager, so this one has to stay above it.
    UndoRedoManager undo;
    PlaylistManager playlists{library.db(), undo};
    // The callback asks for the player only when a track is to be played. The member itself is
    // built before SetUp() has run.
    RadioManager radio{library.db(), queue, [this](const Track& t) { player().playTrack(t); }};
    std::unique_ptr<ExternalTrackManager> external;
};

// The playlist page's keys and cues on a real screen: "#" counts the places, Delete takes the selected
// row off, an add of a track already there and a written export are said in a note, the export's
// chooser is the import's own, and the import alert lists the lines that matched nothing.
TEST_F(PagesX11GuiTest, ThePlaylistPageNumbersItsPlacesTakesDeleteAndSaysWhatItDid) {
    Playlist p;
    p.name = "Road Trip";
    PlaylistDAO dao(library.db());
    p.id = dao.createPlaylist(p);
    // The order is deliberately unlike the seeding order: Smoke Rings, Blue Hour, Last Call, Late
    // Set. Row 1, deleted below, is therefore Blue Hour.
    ASSERT_TRUE(dao.addTracks(p.id, {tracks[2].id, tracks[0].id, tracks[3].id, tracks[1].id}).ok());
    const Playlist playlist = dao.getPlaylist(p.id).value();
    MainWindow window(windowServices());
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* view = window.contentView();
    ASSERT_TRUE(Polling::until([&] { return view->face() == ContentView::Face::mainLayout; }));
    view->setSelection(SidebarItem::playlist(playlist));
    PlaylistView* page = shownPage<PlaylistView>(window);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Polling::until([&] { return !page->isLoading() && page->tracks().size() == 4; }));
    TrackTableView* table = page->table();
    // Reads the text the number column displays, found through its section, not through a fixed
    // column index. After a delete the numbers must close up to 1, 2, 3 instead of keeping a gap.
    const auto numbers = [&] {
        QStringList out;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            out << table->model()->index(row, TrackTableColumns::section(TrackTableColumn::trackNumber)).data().toString();
        }
        return out;
    };
    EXPECT_EQ(numbers(), QStringList({"1", "2", "3", "4"}));

    table->setFocus();
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(Polling::until([&] { return !page->isLoading() && page->tracks().size() == 3; }));
    EXPECT_EQ(titles(page->tracks()), QStringList({"Smoke Rings", "Last Call", "Late Set"}));
    EXPECT_EQ(numbers(), QStringList({"1", "2", "3"}));

    // The menu entry is made by hand and performed directly, without opening a menu. Its playlist
    // id points at the very playlist on show, so the first track is bound to be there already.
    TrackMenuEntry add = TrackMenuEntry::item("Road Trip", TrackMenuEntry::Action::addToPlaylist);
    add.playlistId = playlist.id;
    table->performMenuEntry(add, {page->tracks().first()});
    ASSERT_TRUE(table->note());
    EXPECT_EQ(table->note()->text(), "Already in the playlist");
    screenshot("playlist-delete-numbers-already-there");

    // The export's chooser: the import's own, in its save form, where the last playlist file was.
    QFile old(dir.filePath("old.m3u"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    PlaylistFileChooser::rememberChoice(Preferences::standard(), old.fileName());
    QString chooserFolder;
    // The chooser is modal and exportPlaylist() does not return until it is closed, so the dialog
    // has to be worked from a timer that fires inside its event loop. The timer must be started
    // before the export.
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<FileChooserDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        // Stopped before the screenshot, because that runs the event loop for 400 ms; a timer
        // still firing every 50 ms would enter this function again.
        driver.stop();
        chooserFolder = dialog->folder();
        screenshot("playlist-export-chooser");
        // Typed without an extension; the file checked for below ends in .m3u8, so the export adds
        // it.
        dialog->nameField()->setText("Road Trip");
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    });
    driver.start();
    page->setChooseExportPath(PlaylistFileChooser::chooseExport);
    page->exportPlaylist();
    EXPECT_EQ(chooserFolder, dir.path());
    const QString exported = dir.filePath("Road Trip.m3u8");
    EXPECT_TRUE(QFileInfo::exists(exported));
    EXPECT_EQ(table->note()->text(), "Exported 3 tracks to " + exported);
    screenshot("playlist-exported");

    // The import alert with its details open.
    const QString list = dir.filePath("Mixed Bag.m3u");
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One path is a library track and two entries exist nowhere, which gives the "1 track" and "2
    // lines" of the alert. The #EXTM3U header is not counted as a line without a match.
    file.write(("#EXTM3U\n" + tracks[0].filePath + "\n/music/lost.flac\nold/Missing One.mp3\n").toUtf8());
    file.close();
    SidebarPlaylistCommands& commands = view->mainLayout()->sidebar()->commands();
    // Replaces the file chooser with a fixed answer, so this import opens no dialog. The path is
    // captured by value because the command keeps the function.
    commands.setChoosePlaylistFile([list](QWidget*) { return list; });
    commands.importPlaylist();
    ASSERT_TRUE(Polling::until([&] { return commands.messageAlert() != nullptr; }));
    QMessageBox* alert = commands.messageAlert();
    EXPECT_EQ(alert->text(), "Imported \"Mixed Bag\" with 1 track. 2 lines matched nothing.");
    EXPECT_TRUE(alert->detailedText().contains("old/Missing One.mp3"));
    // The details button is found by its role, as QMessageBox creates it itself once detailed text
    // is set.
    for (QAbstractButton* button : alert->buttons()) {
        if (alert->buttonRole(button) == QMessageBox::ActionRole) {
            button->click(); // "Show Details..."
        }
    }
    screenshot("playlist-import-details");
    alert->accept();
}

TEST_F(PagesX11GuiTest, ThePlaylistFavouritesRecentRadioAndStatisticsPagesWorkInTheWindow) {
    Playlist p;
    p.name = "Night Drive";
    PlaylistDAO dao(library.db());
    p.id = dao.createPlaylist(p);
    ASSERT_TRUE(dao.addTracks(p.id, {tracks[0].id, tracks[1].id, tracks[2].id, tracks[3].id}).ok());
    const Playlist playlist = dao.getPlaylist(p.id).value();

    MainWindow window(windowServices());
    window.resize(1440, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* view = window.contentView();
    ASSERT_TRUE(Polling::until([&] { return view->face() == ContentView::Face::mainLayout; }));

    // The plain playlist: the first row dropped below the third, then played in the new order.
    view->setSelection(SidebarItem::playlist(playlist));
    PlaylistView* page = shownPage<PlaylistView>(window);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Polling::until([&] { return !page->isLoading() && page->tracks().size() == 4; }));
    EXPECT_EQ(view->mainLayout()->pageField(), page->toolbarField());
    EXPECT_TRUE(page->toolbarField()->isVisible());
    TrackTableView* table = page->table();
    // The drag events only borrow the mime data, so it is owned here and has to outlive all three
    // of them.
    std::unique_ptr<QMimeData> mime(table->trackModel()->mimeDataForRows({0}));
    const QRect third = table->visualRect(table->model()->index(2, 1));
    // One pixel above the bottom edge lies in the lower half of the third row, which means "insert
    // after it". Blue Hour, taken from row 0, so ends up between Smoke Rings and Last Call.
    const QPoint at(third.center().x(), third.bottom() - 1);
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    const QStringList moved = {"Late Set", "Smoke Rings", "Blue Hour", "Last Call"};
    EXPECT_TRUE(Polling::until([&] { return titles(page->tracks()) == moved; }));
    // The page has shown the new order by now; this checks that the stored playlist has it too.
    EXPECT_EQ(titles(dao.getPlaylistTracks(playlist.id)), moved);
    QPushButton* play = page->findChild<QPushButton*>("play");
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    settle();
    EXPECT_EQ(titles(queue.queue()), moved);
    ASSERT_TRUE(Polling::until([&] { return player().playbackState() == PlaybackState::playing; }));
    EXPECT_EQ(player().currentTrack()->title, "Late Set");
    screenshot("pages-playlist");

    // Favourites: the playing track taken off the page, and the control bar's heart follows.
    ASSERT_TRUE(
        library.db().execute("UPDATE tracks SET is_favorite = 1 WHERE title IN ('Late Set', 'Last Call')"));
    // The track is fetched again because the fixture's copy was made before the update above and
    // still says it is no favourite.
    player().playTrack(TrackDAO(library.db()).getTrack(tracks[1].id).value());
    settle();
    // The control bar's heart shows the player's current track (this window has no control bar:
    // no now-playing mirror is made here), so that track's flag is what must follow.
    const auto heartFilled = [&] { return player().currentTrack() && player().currentTrack()->isFavorite; };
    ASSERT_TRUE(Polling::until(heartFilled));
    view->setSelection(SidebarItem(SidebarItem::Kind::favorites));
    PlaylistView* favorites = shownPage<PlaylistView>(window);
    ASSERT_TRUE(favorites);
    // The plain playlist uses the same page class, so the cast alone would also accept that page
    // if the selection had not changed.
    EXPECT_EQ(favorites->kind(), PlaylistView::Kind::favorites);
    ASSERT_TRUE(Polling::until([&] { return favorites->tracks().size() == 2; }));
    // Calls the table's configured removal directly with the id of the playing Late Set. Two
    // things must follow: the player's track loses its flag, and the page keeps only Last Call.
    favorites->table()->config().onRemoveFromPlaylist({tracks[1].id});
    EXPECT_TRUE(Polling::until([&] { return !heartFilled(); }));
    EXPECT_TRUE(Polling::until([&] { return titles(favorites->tracks()) == QStringList({"Last Call"}); }));
    player().stop();
    settle();

    // Recently opened: files handed over as the command line hands them, then cleared.
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QList<QUrl> urls;
    for (const char* name : {"Door One", "Door Two"}) {
        AudioFixtures::Spec spec;
        spec.frames = player_fixture::kRate;
        const std::optional<QString> file = AudioFixtures::make(spec, outside, name);
        ASSERT_TRUE(file);
        urls << QUrl::fromLocalFile(*file);
    }
    externalTracks().openFiles(urls);
    view->setSelection(SidebarItem(SidebarItem::Kind::recentlyOpened));
    RecentlyOpenedView* recent = shownPage<RecentlyOpenedView>(window);
    ASSERT_TRUE(recent);
    ASSERT_TRUE(Polling::until([&] { return recent->tracks().size() == 2; }));
    player().stop();
    settle();
    screenshot("pages-recently-opened");
    QMessageBox* alert = recent->requestClear();
    // requestClear() returns while its alert is still open, so the confirming button can be
    // clicked here. It is picked by role, not by its text.
    for (QAbstractButton* b : alert->buttons()) {
        if (alert->buttonRole(b) == QMessageBox::DestructiveRole) {
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
    EXPECT_TRUE(Polling::until([&] { return recent->tracks().isEmpty(); }));
    EXPECT_EQ(view->mainLayout()->pageField(), nullptr) << "this page offers no toolbar field";

    // A radio station started from its page.
    RadioStation jazz;
    for (const RadioStation& s : RadioStation::builtInStations()) {
        if (s.id == "jazz") {
            jazz = s;
        }
    }
    view->setSelection(SidebarItem::radio(jazz));
    RadioStationView* station = shownPage<RadioStationView>(window);
    ASSERT_TRUE(station);
    ASSERT_TRUE(Polling::until([&] { return station->trackCount() == 4; }));
    QTest::mouseClick(station->actionButton(), Qt::LeftButton);
    // The list is filled only once the station runs, so both are awaited before the button's text
    // is read. The same button starts and stops the station.
    ASSERT_TRUE(
        Polling::until([&] { return station->isRunning() && station->table()->model()->rowCount() > 0; }));
    EXPECT_EQ(station->actionButton()->text(), "Stop Radio");
    ASSERT_TRUE(Polling::until([&] { return player().playbackState() == PlaybackState::playing; }));
    screenshot("pages-radio");
    radio.stopStation();
    player().stop();
    settle();

    // Statistics: the cards, the heatmap and the ring.
    view->setSelection(SidebarItem(SidebarItem::Kind::stats));
    StatsView* stats = shownPage<StatsView>(window);
    ASSERT_TRUE(stats);
    ASSERT_TRUE(Polling::until([&] { return !stats->isLoading() && stats->stats().tracksPlayed > 0; }));
    // Only the four seeded tracks count; the two files opened from outside and cleared again must
    // not raise the total.
    EXPECT_EQ(stats->totalTracksLabel()->text(), "4");
    EXPECT_TRUE(stats->heatmap()->isVisible());
    EXPECT_TRUE(stats->legend()->isVisible());
    ASSERT_NE(stats->genreChart(), nullptr);
    EXPECT_TRUE(Polling::until([&] { return stats->genreChart()->isVisible(); }));
    // visibleRegion() leaves out whatever the window or a scroll area clips, so a heatmap cut off
    // at the side would measure narrower than this.
    EXPECT_EQ(stats->heatmap()->cells()->visibleRegion().boundingRect().width(), 739) << "all weeks in view";
    screenshot("pages-statistics");
}

} // namespace
