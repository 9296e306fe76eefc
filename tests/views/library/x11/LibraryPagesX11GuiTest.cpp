// The library pages in a main window on a real X screen, over a library of real files in nested
// folders, played through the sound server into a null sink of the test's own.
#include "../LibraryPageFixture.h"

#include "app/ContentView.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "app/tables/TrackTableView.h"
#include "audio/output/PulseOutputBackend.h"
#include "support/PrivateNullSink.h"
#include "support/PrivateXServer.h"
#include "support/SinkRecorder.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/library/ColumnBrowserView.h"
#include "views/library/FolderBrowserView.h"
#include "views/library/FolderTreeView.h"
#include "views/library/HomeView.h"
#include "views/library/RecentlyAddedView.h"
#include "views/library/SongsPager.h"
#include "views/library/SongsView.h"

#include <QDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Walks one user session through five sidebar pages of a shown main window and checks that sound,
// play history and listings agree with the seed table. The fixture turns each seed into a tagged
// audio file and a matching library row, and gives the player an output on its own null sink. The
// test then goes page by page, and the order counts: the plays started in the songs part are what
// the home page is checked against. Pages load on their own time, so the checks poll for a state
// before reading it.
struct Seed {
    const char* folder;
    const char* title;
    const char* album;
    double frequency;
};
// Two artists, three albums, one album in two disc folders.
const Seed kSeeds[] = {
    {"Night Owls/Highways/Disc 1", "Open Road", "Highways", 330},
    {"Night Owls/Highways/Disc 1", "Long Haul", "Highways", 392},
    {"Night Owls/Highways/Disc 2", "Last Exit", "Highways", 440},
    {"Night Owls/Side Streets", "Alley", "Side Streets", 523},
    {"Day Larks/Byways", "Elsewhere", "Byways", 660},
    {"Day Larks/Byways", "Meadow", "Byways", 784},
};

class LibraryPagesX11GuiTest : public LibraryPageFixture {
protected:
    // A failed ASSERT or a skip in here keeps Google Test from running the test body. The sound
    // server is looked for before the sink is loaded, so a machine without one skips instead of
    // failing.
    void SetUp() override {
        LibraryPageFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(sink.load());
        auto created = AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink.name()),
                                           player_fixture::kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value();

        root = dir.filePath("Music");
        for (const Seed& seed : kSeeds) {
            const QString folder = root + "/" + seed.folder;
            // mkpath also returns true for a folder that is already there, which the seeds sharing
            // a folder need.
            ASSERT_TRUE(QDir().mkpath(folder));
            AudioFixtures::Spec spec;
            // Four seconds of tone, the same length as the duration written to the library row
            // below. The test records for about 1.5 seconds, so the recording ends before the next
            // queued track can begin.
            spec.frames = 4 * player_fixture::kRate;
            spec.frequency = seed.frequency;
            spec.tags = {{"TITLE", seed.title},
                         {"ALBUM", seed.album},
                         {"ARTIST", QString(seed.folder).section('/', 0, 0)}};
            const std::optional<QString> file = AudioFixtures::make(spec, folder, seed.title);
            ASSERT_TRUE(file);
            // The row is filled by hand, not read back from the file, so title, album and artist
            // must repeat the tags above. The artist is the first part of the folder: "Night
            // Owls/Highways/Disc 1" gives "Night Owls". The genre exists only in the row and
            // splits the library into four Rock and two Folk tracks.
            AudioMetadata m = TestLibrary::metadata(seed.title, seed.title);
            m.filePath = *file;
            m.album = QString(seed.album);
            m.artist = QString(seed.folder).section('/', 0, 0);
            m.genre = m.artist == "Night Owls" ? QString("Rock") : QString("Folk");
            m.duration = 4.0;
            m.sampleRate = player_fixture::kRate;
            ASSERT_TRUE(library.addTrack(m));
        }
        // Registers the music root as a library folder; the folders page shows it as the top row
        // of its tree.
        ASSERT_TRUE(
            library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 1)", {root}));
        player().setVolume(1.0f);
    }

    // Goes through a real mouse click, so the row's rectangle and the click must both be in the
    // viewport's coordinates. The wait afterwards gives the page time to change before shownPage()
    // is asked for it.
    void choose(MainWindow& window, SidebarItem::Kind kind) {
        SidebarList* sidebar = window.contentView()->mainLayout()->sidebar()->list();
        const QRect row = sidebar->visualItemRect(sidebar->rowFor(kind));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, row.center());
        Polling::runFor(300);
    }
    // Null when the top page is of another type, so callers assert the result; that assert is also
    // the check that the sidebar click opened the right page.
    template <class Page> Page* shownPage(MainWindow& window) {
        return qobject_cast<Page*>(window.contentView()->mainLayout()->detailColumn()->topPage());
    }
    void screenshot(const QString& name) {
        Polling::runFor(300);
        EXPECT_FALSE(PrivateXServer::current()->screenshot(name).isEmpty());
    }

    PrivateNullSink sink;
    QString root;
};

TEST_F(LibraryPagesX11GuiTest, SongsPlayFromADoubleClickHomeShowsThePlaysAndFoldersListTheirOwnTracks) {
    MainWindow window(services());
    window.resize(1200, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The result of the wait is dropped because the next line checks the same state and prints the
    // face it found.
    Polling::until([&] { return window.contentView()->face() == ContentView::Face::mainLayout; });
    ASSERT_EQ(window.contentView()->face(), ContentView::Face::mainLayout);

    // Songs: every track, and a double-clicked one is heard.
    choose(window, SidebarItem::Kind::songs);
    SongsView* songs = shownPage<SongsView>(window);
    ASSERT_TRUE(songs);
    ASSERT_TRUE(
        Polling::until([&] { return songs->table()->model()->rowCount() == int(std::size(kSeeds)); }));
    screenshot("library-songs");
    const QList<Track> shown = songs->table()->displayedTracks();
    const int row = 4;
    const Track clicked = shown.at(row);
    // The tone is looked up by title, so the test assumes nothing about the table's sort order.
    // With no match the value stays 0, the tolerance below becomes 0 too, and the pitch check
    // fails.
    double expectedFrequency = 0;
    for (const Seed& seed : kSeeds) {
        if (clicked.title == seed.title) {
            expectedFrequency = seed.frequency;
        }
    }
    // Recording starts before the double click so that the beginning of the track is not missed.
    SinkRecorder recorder(dir.filePath("songs.wav"));
    ASSERT_TRUE(recorder.start());
    const QRect cell = songs->table()->visualRect(songs->table()->model()->index(row, 1));
    QTest::mouseDClick(songs->table()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(Polling::until([&] { return player().playbackState() == PlaybackState::playing; }));
    Polling::runFor(1500);
    recorder.stop();
    EXPECT_EQ(player().currentTrack()->id, clicked.id);
    // The index equals the clicked row only if the list was queued in table order; a queue holding
    // just the clicked track would give 0, not 4.
    EXPECT_EQ(queue.currentIndex(), row);
    const auto heard = SinkRecorder::measure(recorder.path());
    ASSERT_TRUE(heard);
    EXPECT_GT(heard->maximumAmplitude, 0.1) << "the track was heard";
    // Ten percent is narrow enough to tell the seeds apart. The closest pair is 392 and 440: for
    // 440 the lower bound is 396, for 392 the upper bound is 431.2, so neither tone passes for the
    // other.
    EXPECT_NEAR(heard->roughFrequency, expectedFrequency, expectedFrequency * 0.1)
        << "and it was the clicked one";

    // A few more plays, then home shows them. Each waits for its history row: a busy machine can start
    // the track later than the switch of the current one, and a play that never started leaves none.
    const auto historyRows = [&](std::int64_t id) {
        return library.db()
            .query("SELECT COUNT(*) AS n FROM play_history WHERE track_id = ?", {id})
            .value(0)
            .value("n")
            .integer()
            .value_or(0);
    };
    // Neither row is the one double-clicked above, and the count is compared with the one taken
    // just before the play. The order matters as well: row 2 is played last, so its album must
    // come first on the home page.
    for (const Track& track : {shown.at(0), shown.at(2)}) {
        const std::int64_t before = historyRows(track.id);
        player().playTrack(track);
        ASSERT_TRUE(Polling::until(
            [&] { return player().currentTrack() && player().currentTrack()->id == track.id; }));
        ASSERT_TRUE(Polling::until([&] { return historyRows(track.id) > before; }));
    }
    player().stop();
    choose(window, SidebarItem::Kind::home);
    HomeView* home = shownPage<HomeView>(window);
    ASSERT_TRUE(home);
    ASSERT_TRUE(Polling::until([&] { return !home->isLoading(); }));
    EXPECT_TRUE(home->recentlyPlayedSection()->isVisible());
    EXPECT_TRUE(home->newAlbumsSection()->isVisible());
    EXPECT_TRUE(home->mostPlayedSection()->isVisible());
    EXPECT_EQ(home->recentlyPlayedRow()->albums().first().title, shown.at(2).albumTitle.value_or(QString()));
    screenshot("library-home");

    // Folders: the library folder is selected; a subfolder lists exactly its own tracks.
    choose(window, SidebarItem::Kind::folders);
    FolderBrowserView* folders = shownPage<FolderBrowserView>(window);
    ASSERT_TRUE(folders);
    // The files all lie in subfolders, so a count of six shows that a folder lists the tracks of
    // every level below it.
    ASSERT_TRUE(Polling::until(
        [&] { return !folders->isLoading() && folders->tracks().size() == int(std::size(kSeeds)); }));
    FolderTreeView* tree = folders->tree();
    const QModelIndex music = tree->model()->index(0, 0);
    // The tree is walked one level at a time, since visualRect has no usable rectangle for a row
    // whose parent is still collapsed. Each name is asserted before its click, so a change in row
    // order fails there and not in the track list.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(music).center());
    Polling::runFor(200);
    const QModelIndex owls = tree->model()->index(1, 0, music); // "Day Larks", then "Night Owls"
    ASSERT_EQ(owls.data().toString(), "Night Owls");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(owls).center());
    Polling::runFor(200);
    const QModelIndex highways = tree->model()->index(0, 0, owls);
    ASSERT_EQ(highways.data().toString(), "Highways");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(highways).center());
    // Two tracks from Disc 1 and one from Disc 2. Night Owls as a whole has four, so the list of
    // the folder clicked before cannot satisfy this wait.
    ASSERT_TRUE(Polling::until([&] { return folders->tracks().size() == 3; }));
    QStringList listed;
    for (const Track& t : folders->table()->displayedTracks()) {
        listed << QDir(root).relativeFilePath(t.filePath);
    }
    // Sorted by path, not by seeding order: "Open Road" was added before "Long Haul" but comes
    // after it.
    EXPECT_EQ(listed, QStringList({"Night Owls/Highways/Disc 1/Long Haul.flac",
                                   "Night Owls/Highways/Disc 1/Open Road.flac",
                                   "Night Owls/Highways/Disc 2/Last Exit.flac"}));
    screenshot("library-folders");

    // The other two pages, for the eye.
    choose(window, SidebarItem::Kind::recentlyAdded);
    RecentlyAddedView* recent = shownPage<RecentlyAddedView>(window);
    ASSERT_TRUE(recent);
    ASSERT_TRUE(Polling::until([&] { return !recent->isLoading(); }));
    EXPECT_EQ(recent->tracks().size(), int(std::size(kSeeds)));
    screenshot("library-recently-added");
    choose(window, SidebarItem::Kind::columnBrowser);
    ColumnBrowserView* browser = shownPage<ColumnBrowserView>(window);
    ASSERT_TRUE(browser);
    ASSERT_TRUE(Polling::until([&] { return !browser->isLoading(); }));
    browser->selectGenre(QString("Rock"));
    // Rock covers the four Night Owls tracks out of six. Waiting for the count as well as the
    // loading flag keeps the unfiltered list from passing.
    ASSERT_TRUE(Polling::until([&] { return !browser->isLoading() && browser->tracks().size() == 4; }));
    screenshot("library-column-browser");
}

} // namespace
