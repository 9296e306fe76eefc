// Artwork from end to end on a real X screen: the main window over the real managers, with one local
// server standing in for MusicBrainz, the Cover Art Archive, fanart, TheAudioDB, iTunes and LRCLIB.
// An uncovered album's tile gets the archive's front cover and its artist the fanart picture; the
// picker opened from the tile lists the folder's scan and the web's candidates, and the one applied
// shows on the album page and in the now-playing panel, again after the managers and the window are
// made anew over the same library file and caches.
#include "app/ContentView.h"
#include "app/DetailColumn.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/SidePanel.h"
#include "database/AlbumDAO.h"
#include "library/AudioMetadataReader.h"
#include "metadata/ArtworkManager.h"
#include "metadata/views/ArtworkPickerWindowManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/LocalHttpServer.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"
#include "support/PrivateXServer.h"
#include "support/TestScanner.h"
#include "ui/Symbols.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumDetailView.h"
#include "views/browse/AlbumGridItem.h"
#include "views/browse/AlbumsView.h"
#include "views/browse/ArtistGridItem.h"
#include "views/browse/ArtistsView.h"
#include "views/browse/DetailHeader.h"
#include "views/browse/HeaderPicture.h"
#include "views/player/NowPlayingArtworkView.h"
#include "views/player/NowPlayingView.h"

#include <QBuffer>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Every picture is one plain colour with its name written small at the foot, so a sample of a
// widget's middle tells which one it shows and a screenshot names it.
const QColor kArchiveFront(200, 40, 40); // the archive's front-500 for the tile
const QColor kArchiveScan(40, 70, 210);  // the archive's listing: the candidate applied
const QColor kFanart(40, 170, 70);       // the artist's picture
const QColor kBooklet(230, 200, 40);     // the scan in the album's folder
const QColor kITunes(150, 60, 170);

QImage picture(int side, const QColor& colour, const QString& name) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(std::max(10, side / 12));
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(side / 20, 0, 0, -side / 20), Qt::AlignLeft | Qt::AlignBottom,
                     name);
    return image;
}

QByteArray png(int side, const QColor& colour, const QString& name) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture(side, colour, name).save(&buffer, "PNG");
    return data;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

QString describe(QColor c) {
    return QString("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The colour on screen at `at` in `widget`.
QColor shown(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

class ArtworkPickerX11GuiTest : public PlayerManagerFixture {
protected:
    LocalHttpServer server;
    QString folder;
    std::unique_ptr<ArtworkManager> artwork;
    std::unique_ptr<LyricsManager> lyrics;
    std::unique_ptr<NowPlayingManager> nowPlaying;
    std::unique_ptr<PlaybackProgressManager> progress;
    std::unique_ptr<ArtworkPickerWindowManager> pickers;
    std::unique_ptr<MediaScannerManager> scanner;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        PlayerManagerFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        Symbols::useBreezeTheme();
        ASSERT_TRUE(server.start());
        const QString base = server.baseUrl();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velmora";
        ASSERT_TRUE(QDir().mkpath(config));
        QFile conf(config + "/services.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QString("musicbrainz.baseUrl = %1/mb/ws/2\n"
                           "musicbrainz.contact = tests@velmora.invalid\n"
                           "coverartarchive.baseUrl = %1/caa\n"
                           "fanart.baseUrl = %1/fanart\n"
                           "fanart.key = fanart-test-key\n"
                           "theaudiodb.baseUrl = %1/tadb\n"
                           "theaudiodb.key = audiodb-test-key\n"
                           "itunes.baseUrl = %1/itunes\n"
                           "lrclib.baseUrl = %1\n")
                       .arg(base)
                       .toUtf8());
        conf.close();

        const QByteArray b = base.toUtf8();
        answer("/mb/ws/2/release/", R"({"releases":[{"id":"rel-1"}]})");
        answer("/caa/release/rel-1/front-500", png(500, kArchiveFront, "CAA front-500"), "image/png");
        answer("/caa/release/rel-1", R"({"images":[{"image":")" + b + R"(/img/scan.png","types":["Front"],
                   "thumbnails":{"small":")" +
                                         b + R"(/img/scan-small.png"}}]})");
        answer("/img/scan.png", png(900, kArchiveScan, "CAA scan 900"), "image/png");
        answer("/img/scan-small.png", png(250, kArchiveScan, "CAA small"), "image/png");
        answer("/itunes/search",
               R"({"results":[{"artworkUrl100":")" + b +
                   R"(/it/100x100.png","collectionName":"Uncovered","artistName":"Band"}]})");
        answer("/it/300x300.png", png(300, kITunes, "iTunes 300"), "image/png");
        answer("/it/1000x1000.png", png(1000, kITunes, "iTunes 1000"), "image/png");
        answer("/mb/ws/2/artist/", R"({"artists":[{"id":"art-7"}]})");
        answer("/fanart/v3/music/art-7", R"({"artistthumb":[{"url":")" + b + R"(/img/artist.png"}]})");
        answer("/img/artist.png", png(500, kFanart, "fanart"), "image/png");
        server.setResponse("GET", "/api/get", {404, "{}", "application/json", {}, 0});

        // An album without a picture beside its files or in their tags.
        folder = dir.filePath("music/Uncovered");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int n = 1; n <= 2; ++n) {
            AudioFixtures::Spec spec;
            spec.frames = static_cast<std::int64_t>(kFileSeconds * kRate);
            spec.tags = {{"TITLE", QString("Song %1").arg(n)},
                         {"ARTIST", "Band"},
                         {"ALBUM", "Uncovered"},
                         {"TRACKNUMBER", QString::number(n)}};
            QString error;
            const auto path = AudioFixtures::make(spec, folder, QString("0%1").arg(n), &error);
            ASSERT_TRUE(path) << error.toStdString();
            const auto metadata = AudioMetadataReader::readMetadata(*path);
            ASSERT_TRUE(metadata);
            ASSERT_NE(library.addTrack(*metadata), 0);
        }
        library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                            {dir.filePath("music")});
        // The counts a scan keeps.
        library.db().execute(
            "UPDATE albums SET track_count = (SELECT COUNT(*) FROM tracks WHERE album_id = albums.id)");
        library.db().execute(
            "UPDATE artists SET track_count = (SELECT COUNT(*) FROM tracks WHERE artist_id = artists.id), "
            "album_count = (SELECT COUNT(DISTINCT album_id) FROM tracks WHERE artist_id = artists.id)");
    }

    void TearDown() override {
        stopProgram();
        PlayerManagerFixture::TearDown();
    }

    void answer(const QString& path, const QByteArray& body, const QByteArray& type = "application/json") {
        server.setResponse("GET", path, {200, body, type, {}, 0});
    }

    // The program's managers and main window, made as the program makes them.
    void startProgram() {
        artwork = std::make_unique<ArtworkManager>(library.db());
        lyrics = std::make_unique<LyricsManager>();
        nowPlaying = std::make_unique<NowPlayingManager>(
            NowPlayingManager::Dependencies{player(), queue, *artwork, *lyrics, library.db()});
        progress = std::make_unique<PlaybackProgressManager>(player(), queue);
        pickers = std::make_unique<ArtworkPickerWindowManager>(
            ArtworkPickerView::Dependencies{&library.db(), artwork.get(), nullptr});
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.nowPlaying = nowPlaying.get();
        s.player = &player();
        s.queue = &queue;
        s.progress = progress.get();
        s.artwork = artwork.get();
        scanner = makeTestScanner(library, {dir.filePath("music")});
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        s.chooseArtwork = [this](const Album& album) { pickers->showPicker(album, window.get()); };
        window = std::make_unique<MainWindow>(s);
        window->setGeometry(0, 0, 1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(Polling::until([&] { return content()->face() == ContentView::Face::mainLayout; }));
        content()->setShowNowPlaying(true);
    }

    // Everything made by startProgram gone, the player's work finished; the library file, the
    // folders and the artwork caches on disk stay.
    void stopProgram() {
        if (pickers) {
            pickers->closePicker();
        }
        Polling::runFor(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pickers.reset();
        window.reset();
        if (scanner) {
            scanner->waitForScans();
            scanner.reset();
        }
        if (manager) {
            manager->stop();
            settle();
            spin(static_cast<int>(cleanupDelay * 1000) + 100);
        }
        progress.reset();
        nowPlaying.reset();
        if (manager) {
            manager.reset();
        }
        lyrics.reset();
        // Lookups still running finish into a manager that is still there.
        Polling::runFor(200);
        artwork.reset();
        spin(20);
    }

    ContentView* content() const { return window->contentView(); }

    QWidget* topPage() const { return content()->mainLayout()->detailColumn()->topPage(); }

    template <class Page> Page* showPage(SidebarItem::Kind kind) {
        content()->setSelection(SidebarItem(kind));
        Page* page = nullptr;
        Polling::until([&] { return (page = qobject_cast<Page*>(topPage())) != nullptr; });
        return page;
    }

    Album album() { return AlbumDAO(library.db()).searchAlbums("Uncovered", 5).value(0); }

    NowPlayingView* panel() const {
        return qobject_cast<NowPlayingView*>(content()->mainLayout()->sidePanel()->contentWidget());
    }

    // Plays the album's first track until the panel's artwork has settled.
    bool playFirstTrack() {
        const Track track = TrackDAO(library.db()).getTracksByAlbum(album().id).value(0);
        player().playTrack(track);
        settle();
        return waitUntil(
            [&] {
                const auto& current = nowPlaying->currentTrack();
                return current && current->id == track.id &&
                       nowPlaying->artworkState().kind == LoadingState::Kind::loaded && panel() &&
                       panel()->artworkView()->face() == NowPlayingArtworkView::Face::image;
            },
            20000);
    }

    AlbumDetailView* openAlbumPage() {
        NotificationCenter::defaultCenter().post(Notifications::navigateToAlbum,
                                                 QVariant::fromValue(album()));
        AlbumDetailView* page = nullptr;
        Polling::until([&] { return (page = qobject_cast<AlbumDetailView*>(topPage())) != nullptr; });
        return page;
    }

    // The album page's cover and the now-playing panel's one both show `colour`.
    void expectChosenEverywhere(const QColor& colour, const char* when) {
        SCOPED_TRACE(when);
        AlbumDetailView* page = openAlbumPage();
        ASSERT_TRUE(page);
        HeaderPicture* cover = page->header()->picture();
        ASSERT_TRUE(Polling::until(
            [&] { return cover->hasImage() && near(shown(cover, cover->rect().center()), colour); }, 10000))
            << describe(shown(cover, cover->rect().center())).toStdString();
        NowPlayingArtworkView* playing = panel()->artworkView();
        ASSERT_TRUE(Polling::until(
            [&] {
                return playing->face() == NowPlayingArtworkView::Face::image &&
                       near(shown(playing, playing->rect().center()), colour);
            },
            10000))
            << describe(shown(playing, playing->rect().center())).toStdString();
        EXPECT_TRUE(near(nowPlaying->artwork().pixelColor(nowPlaying->artwork().rect().center()), colour));
    }
};

TEST_F(ArtworkPickerX11GuiTest, WebCoversOnTheGridsAndAChosenCoverEverywhereAlsoAfterARestart) {
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    const Album uncovered = album();
    ASSERT_GT(uncovered.id, 0);

    // The uncovered album's tile gets the archive's front cover.
    auto* albums = showPage<AlbumsView>(SidebarItem::Kind::albums);
    ASSERT_TRUE(albums);
    ASSERT_TRUE(Polling::until([&] { return albums->displayedAlbums().size() == 1; }));
    TileGridView* grid = albums->grid();
    ASSERT_TRUE(Polling::until([&] { return grid->hasArtwork(uncovered.id); }, 20000));
    const QPoint tileMiddle = albums->tiles()->pictureRect(grid->tileRect(0)).center();
    ASSERT_TRUE(Polling::until([&] { return near(shown(grid->viewport(), tileMiddle), kArchiveFront); }))
        << describe(shown(grid->viewport(), tileMiddle)).toStdString();
    Polling::runFor(300); // the window repainted on the screen, not only in a grab
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artwork-albums-web-cover").isEmpty());

    // Its artist gets the fanart picture.
    auto* artists = showPage<ArtistsView>(SidebarItem::Kind::artists);
    ASSERT_TRUE(artists);
    ASSERT_TRUE(Polling::until([&] { return artists->displayedArtists().size() == 1; }));
    const std::int64_t artistId = artists->displayedArtists().first().id;
    ASSERT_TRUE(Polling::until([&] { return artists->grid()->hasArtwork(artistId); }, 20000));
    const QPoint artistMiddle = artists->tiles()->pictureRect(artists->grid()->tileRect(0)).center();
    ASSERT_TRUE(Polling::until([&] {
        return near(shown(artists->grid()->viewport(), artistMiddle), kFanart);
    })) << describe(shown(artists->grid()->viewport(), artistMiddle)).toStdString();
    Polling::runFor(300); // the window repainted on the screen, not only in a grab
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artwork-artists-fanart").isEmpty());

    ASSERT_TRUE(playFirstTrack());
    NowPlayingArtworkView* playing = panel()->artworkView();
    EXPECT_TRUE(Polling::until([&] { return near(shown(playing, playing->rect().center()), kArchiveFront); }))
        << describe(shown(playing, playing->rect().center())).toStdString();

    // A scan lands in the folder ("booklet" is no cover name, so the tile keeps the web's cover);
    // the tile's "Choose Artwork..." lists it beside the web's candidates.
    picture(700, kBooklet, "booklet scan").save(folder + "/booklet.png");
    albums = showPage<AlbumsView>(SidebarItem::Kind::albums);
    ASSERT_TRUE(albums);
    ASSERT_TRUE(Polling::until([&] { return albums->displayedAlbums().size() == 1; }));
    QMenu menu;
    albums->tiles()->fillContextMenu(menu, 0);
    QAction* choose = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "Choose Artwork...") {
            choose = action;
        }
    }
    ASSERT_TRUE(choose);
    choose->trigger();
    ASSERT_TRUE(Polling::until([&] { return pickers->window() && pickers->window()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pickers->window()));
    EXPECT_EQ(pickers->window()->windowTitle(), "Choose Artwork \u2014 Uncovered");
    ArtworkPickerView* picker = pickers->view();
    ASSERT_TRUE(Polling::until([&] { return !picker->isSearching(); }, 20000));
    ASSERT_EQ(picker->resultsState(), "grid");
    QStringList found;
    std::optional<ArtworkOption> archive;
    for (const ArtworkOption& option : picker->results()) {
        found << rawValue(option.source) + ":" + option.label;
        if (option.source == ArtworkSource::coverArtArchive) {
            archive = option;
        }
    }
    found.sort();
    EXPECT_EQ(found,
              QStringList({"Cover Art Archive:Front", "Local:booklet.png", "iTunes:Uncovered \u2014 Band"}));
    ASSERT_TRUE(archive);
    // A scan of one's own from a file, through "Choose File…": first and selected.
    const QString ownScan = dir.filePath("own scan.png");
    QImage own(1600, 1600, QImage::Format_RGB32);
    own.fill(QColor(200, 60, 40));
    ASSERT_TRUE(own.save(ownScan));
    picker->setChooseImageFile([&](QWidget*) { return ownScan; });
    QTest::mouseClick(picker->chooseFileButton(), Qt::LeftButton);
    ASSERT_TRUE(Polling::until([&] { return picker->results().first().label == "own scan.png"; }));
    EXPECT_EQ(picker->selectedOption()->label, "own scan.png");
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artwork-picker-choose-file").isEmpty());
    // The cells load their thumbnails once painted.
    Polling::runFor(1500);
    picker->selectOption(archive->id);
    Polling::runFor(200);
    EXPECT_TRUE(picker->applyButton()->isEnabled());
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artwork-picker-candidates").isEmpty());

    QPointer<QWidget> panelWindow = pickers->window();
    QTest::mouseClick(picker->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(Polling::until([&] { return panelWindow.isNull() || !panelWindow->isVisible(); }, 20000));
    EXPECT_EQ(QImage(folder + "/cover.jpg").size(), QSize(900, 900));

    expectChosenEverywhere(kArchiveScan, "after Apply");
    if (HasFatalFailure()) {
        return;
    }
    Polling::runFor(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artwork-album-page-after-apply").isEmpty());

    // A restart: the managers and the window made anew over the same library file and caches.
    stopProgram();
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(playFirstTrack());
    expectChosenEverywhere(kArchiveScan, "after a restart");
    if (HasFatalFailure()) {
        return;
    }
    albums = showPage<AlbumsView>(SidebarItem::Kind::albums);
    ASSERT_TRUE(albums);
    ASSERT_TRUE(Polling::until([&] { return albums->grid()->hasArtwork(uncovered.id); }, 20000));
    const QPoint middle = albums->tiles()->pictureRect(albums->grid()->tileRect(0)).center();
    ASSERT_TRUE(Polling::until([&] { return near(shown(albums->grid()->viewport(), middle), kArchiveScan); }))
        << describe(shown(albums->grid()->viewport(), middle)).toStdString();
    Polling::runFor(300); // the window repainted on the screen, not only in a grab
    EXPECT_FALSE(PrivateXServer::current()->screenshot("artwork-albums-after-restart").isEmpty());
}

} // namespace
