// The album and artist pages on a real X screen, playing through PulseAudio into a private null
// sink: the album's Play button is heard, and the artist page shows its sections once tracks were
// played.
#include "../BrowsePageFixture.h"

#include "app/ContentView.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "audio/output/PulseOutputBackend.h"
#include "library/MediaScannerManager.h"
#include "metadata/ArtworkManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/PrivateNullSink.h"
#include "support/PrivateXServer.h"
#include "support/SinkRecorder.h"
#include "ui/Symbols.h"
#include "views/browse/AlbumDetailView.h"
#include "views/browse/ArtistAlbumsSection.h"
#include "views/browse/ArtistDetailView.h"
#include "views/browse/ArtistSongsView.h"
#include "views/browse/DetailHeader.h"
#include "views/browse/HeaderPicture.h"
#include "views/browse/TrackRow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Adds to the shared page fixture a private sound sink that can be recorded and a main window with
// its own scanner. Tests add tones and covers first, then open the window, then navigate by
// notification.
class BrowsePagesX11GuiTest : public BrowsePageFixture {
protected:
    void SetUp() override {
        BrowsePageFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // The skip leaves SetUp and the test body is not run, but gtest still calls TearDown,
        // which therefore has to cope with a scanner that was never made.
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        Symbols::useBreezeTheme();
        // The sink must be loaded before the output is created, as the output is bound to it by
        // name.
        ASSERT_TRUE(sink.load());
        auto created =
            AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink.name()), kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value(); // before the first player(): the manager plays through it
    }

    // A real file of its own: a sine at `frequency` for `seconds`.
    Track addTone(TrackSpec spec, double frequency) {
        AudioFixtures::Spec tone;
        // The file is as long as the duration stored below: 3 seconds give 3 * kRate frames.
        tone.frames = static_cast<std::int64_t>(spec.seconds * kRate);
        tone.frequency = frequency;
        // One folder per album, named after its title, which is where coverFor() puts the album's
        // cover.jpg.
        const QString folder = dir.filePath(spec.album);
        QDir().mkpath(folder);
        // Files are named by disc and number, "2-1" for the first track of disc 2. A missing disc
        // counts as 1 and a missing number as 0, so two tracks of one album need different pairs
        // to get files of their own.
        const std::optional<QString> file = AudioFixtures::make(
            tone, folder, QString("%1-%2").arg(spec.disc.value_or(1)).arg(spec.number.value_or(0)));
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // only recorded and an empty path stored.
        EXPECT_TRUE(file.has_value());
        AudioMetadata m = TestLibrary::metadata(spec.title, spec.title);
        m.filePath = file.value_or(QString());
        m.album = spec.album;
        m.artist = spec.artist;
        m.discNumber = spec.disc;
        m.trackNumber = spec.number;
        m.year = spec.year;
        m.duration = spec.seconds;
        m.sampleRate = kRate;
        const std::int64_t id = library.addTrack(m);
        EXPECT_GT(id, 0);
        // Read back from the database, so the returned track carries its id and the values as
        // stored.
        return TrackDAO(library.db()).getTrack(id).value();
    }

    static void coverFor(const QString& folder, QColor colour) {
        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(colour);
        // The folder may not exist yet: the artist test writes each cover before the album's
        // tones.
        QDir().mkpath(folder);
        EXPECT_TRUE(cover.save(folder + "/cover.jpg"));
    }

    // A main window over the fixture's library, queue and player, showing its main layout.
    std::unique_ptr<MainWindow> mainWindow(AppServices s) {
        library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {dir.path()});
        // The scanner is cut off from its surroundings: backups do nothing, each volume gets the
        // same answer, and no scan starts at creation, which leaves the rows as the test wrote
        // them.
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        // The window reaches the fixture's scanner through this reference, so the scanner is made
        // first and the window, a local of the test, has to go before the fixture does.
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        auto window = std::make_unique<MainWindow>(s);
        window->resize(1200, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(window->contentView()->face(), ContentView::Face::mainLayout);
        return window;
    }
    // Gives null when the page on top is of another type, which is how callers notice that a
    // navigation did not happen. The page belongs to the window and must not be used after it.
    template <class Page> static Page* topPage(MainWindow& window) {
        return qobject_cast<Page*>(window.contentView()->mainLayout()->detailColumn()->topPage());
    }

    void TearDown() override {
        // Scans must be over before the base fixture is taken down, because they work on its
        // database. The pointer is null when a test never opened a window.
        if (scanner) {
            scanner->waitForScans();
        }
        BrowsePageFixture::TearDown();
    }

    PrivateNullSink sink;
    std::unique_ptr<MediaScannerManager> scanner;
};

} // namespace

// Each track has its own pitch, 440, 880 and 660 Hz in playing order, so the recording itself
// tells which one was heard.
TEST_F(BrowsePagesX11GuiTest, PlayOnTheAlbumPageIsHeardFromItsFirstTrack) {
    // Added out of order: the queue must follow disc and track numbers.
    const Track second = addTone(
        {.title = "Second Light", .album = "Blue Hours", .disc = 1, .number = 2, .year = 1999, .seconds = 3},
        880);
    const Track third = addTone(
        {.title = "Other Side", .album = "Blue Hours", .disc = 2, .number = 1, .year = 1999, .seconds = 3},
        660);
    const Track first = addTone(
        {.title = "First Light", .album = "Blue Hours", .disc = 1, .number = 1, .year = 1999, .seconds = 3},
        440);
    coverFor(dir.filePath("Blue Hours"), QColor(40, 90, 160));
    // Stands in for the totals of a scan: three tracks of 3 seconds. It needs no WHERE, as the
    // library holds one album.
    library.db().execute("UPDATE albums SET track_count = 3, total_duration = 9");
    ArtworkManager artwork(library.db());
    AppServices s = services();
    s.artwork = &artwork;
    player().setVolume(1.0f);

    auto window = mainWindow(s);
    // The window has to exist by now to receive this. The page is looked up right after the post,
    // so the navigation must be complete when post() returns.
    NotificationCenter::defaultCenter().post(Notifications::navigateToAlbum,
                                             QVariant::fromValue(album("Blue Hours")));
    AlbumDetailView* pushed = topPage<AlbumDetailView>(*window);
    ASSERT_TRUE(pushed);
    AlbumDetailView& page = *pushed;
    Polling::until([&] { return page.header()->picture()->hasImage() && page.artist().has_value(); }, 3000);

    SinkRecorder recorder(dir.filePath("album.wav"));
    // Recording starts before the click so that the beginning of the first track is on it.
    ASSERT_TRUE(recorder.start());
    QPushButton* play = page.header()->button(DetailHeader::Action::play);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    // Disc comes before track number: 1-1, 1-2, then 2-1, although they were added as 1-2, 2-1,
    // 1-1.
    EXPECT_EQ(idsOf(queue.queue()), (QList<std::int64_t>{first.id, second.id, third.id}));
    EXPECT_EQ(queue.currentIndex(), 0);
    // Half of the first track's 3 seconds, so the recording should end before the 880 Hz tone
    // begins and blurs the measured pitch.
    spin(1500);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("album-page-playing").isEmpty());
    recorder.stop();
    player().stop();

    const auto measured = SinkRecorder::measure(recorder.path());
    ASSERT_TRUE(measured.has_value());
    EXPECT_GT(measured->maximumAmplitude, 0.2) << "the album was heard";
    // The tolerance accepts 410 to 470 Hz, well away from the other tracks at 660 and 880.
    EXPECT_NEAR(measured->roughFrequency, 440, 30) << "the first track, not another";
}

TEST_F(BrowsePagesX11GuiTest, TheArtistPageShowsAlbumsTopTracksAndAllSongs) {
    const QStringList albums{"Morning", "Noon", "Evening"};
    QList<Track> tracks;
    for (int a = 0; a < albums.size(); ++a) {
        coverFor(dir.filePath(albums.at(a)), QColor::fromHsv(a * 100, 160, 180));
        // Tracks are stored album by album, so index 4 is "Noon 2", 0 is "Morning 1" and 7 is
        // "Evening 2".
        for (int n = 1; n <= 3; ++n) {
            tracks << addTone({.title = QString("%1 %2").arg(albums.at(a)).arg(n),
                               .album = albums.at(a),
                               .artist = "Nina Sol",
                               .number = n,
                               .year = 2001 + a,
                               .seconds = 2},
                              330 + 110 * n);
        }
    }
    ArtworkManager artwork(library.db());
    AppServices s = services();
    s.artwork = &artwork;
    player().setVolume(0.5f);

    auto window = mainWindow(s);
    NotificationCenter::defaultCenter().post(Notifications::navigateToArtist,
                                             QVariant::fromValue(artist("Nina Sol")));
    ArtistDetailView* pushed = topPage<ArtistDetailView>(*window);
    ASSERT_TRUE(pushed);
    ArtistDetailView& page = *pushed;
    int applied = 0;
    QObject::connect(&page, &ArtistDetailView::dataApplied, [&] { ++applied; });
    ASSERT_TRUE(Polling::until([&] { return page.hasLoadedData(); }));
    EXPECT_FALSE(page.topTracks().has_value()); // nothing played yet

    // A few plays, each long enough to be counted: each waits for its count, which a busy machine
    // reaches later than the count's delay.
    const auto plays = [&](std::int64_t id) {
        // Asks the database each time, because the Track copies in the list keep the count they
        // were read with.
        return scalar("SELECT play_count FROM tracks WHERE id = ?", {id}).toInt();
    };
    // Track 4 is played twice and tracks 0 and 7 once, which gives a clear first place and three
    // rows in all.
    for (int i : {4, 4, 0, 7}) {
        const int before = plays(tracks.at(i).id);
        player().playTrack(tracks.at(i));
        ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
        // Compared with the count before this play, not with zero: the second play of track 4 has
        // to raise it from 1 to 2.
        ASSERT_TRUE(waitUntil([&] { return plays(tracks.at(i).id) > before; }, 30000));
    }
    player().stop();
    settle();
    // The page already loaded its data with no plays, so it is told to read again before the top
    // tracks are expected.
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    ASSERT_TRUE(Polling::until([&] { return applied >= 1 && page.topTracks().has_value(); }));
    ASSERT_TRUE(page.topTracks().has_value());
    EXPECT_EQ(page.topTracks()->first().id, tracks.at(4).id);
    EXPECT_EQ(page.topTrackRows().size(), 3);
    EXPECT_TRUE(page.albumsSection()->isVisible());
    EXPECT_EQ(page.albumsSection()->displayedAlbums().size(), 3);
    EXPECT_TRUE(page.topTracksSection()->isVisible());
    EXPECT_TRUE(page.songs()->isVisible());
    EXPECT_EQ(page.songs()->tracks().size(), 9);
    // Nine tracks of 2 seconds make 18 seconds, shown as 0:18.
    EXPECT_EQ(page.header()->infoTexts().join(' '), "3 albums • 9 tracks • 0:18");
    Polling::runFor(800); // covers and the picture come in
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artist-page").isEmpty());
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The list of all songs is the lower part of the page, so it is scrolled to its end for the
    // second picture.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artist-page-all-songs").isEmpty());
}
