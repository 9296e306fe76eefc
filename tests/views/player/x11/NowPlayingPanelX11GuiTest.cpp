// A track with its own cover and timed lyrics playing in a main window on a real X screen: the
// now-playing panel follows it, the mini player shows it, and a double click on the cover opens
// the immersive window.
#include "../PlayerViewsFixture.h"

#include "app/ContentView.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/SidePanel.h"
#include "support/Polling.h"
#include "support/PrivateXServer.h"
#include "support/TestScanner.h"
#include "views/player/ImmersiveLyricsContent.h"
#include "views/player/ImmersiveNowPlayingView.h"
#include "views/player/MiniPlayerWindowManager.h"
#include "views/player/NowPlayingArtworkView.h"
#include "views/player/NowPlayingLyricsSection.h"
#include "views/player/NowPlayingView.h"
#include "views/player/SyncedLyricsView.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

// Four timed lines follow the "ar" tag, and the tag gets no row of its own, so the test expects a
// row count of 4. The second line carries markup so the panel can be checked for showing it as
// literal text. The start times (0.5, 2, 4 and 6 seconds) decide which row is current in the
// playback steps.
const QString timedLyrics = QStringLiteral("[ar:Fixture]\n"
                                           "[00:00.50] The first line starts\n"
                                           "[00:02.00] <img src=x> stays words\n"
                                           "[00:04.00] A third line\n"
                                           "[00:06.00] And the last one\n");

class NowPlayingPanelX11GuiTest : public PlayerViewsFixture {};

TEST_F(NowPlayingPanelX11GuiTest, APlayingTrackWithCoverAndTimedLyricsOnEverySurface) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const Track track = encodedTrack("sung", {{"TITLE", "Sung Tone"}, {"ARTIST", "Fixture Band"},
                                              {"ALBUM", "Fixture Album"}, {"DATE", "1999"}, {"GENRE", "Jazz"},
                                              {"LYRICS", timedLyrics}},
                                     true);
    ASSERT_GT(track.id, 0);
    library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {dir.path()});
    // The scanner is declared before the window, and so destroyed after it, because the services
    // handed to the window reach it through a lambda that captures this local by reference.
    std::unique_ptr<MediaScannerManager> scanner = makeTestScanner(library, {dir.path()});
    AppServices s = services();
    s.scanner = [&scanner]() -> MediaScannerManager& { return *scanner; };
    MainWindow window(s);
    window.resize(1100, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The main layout has to be showing before the side panel is looked up through it below.
    ASSERT_TRUE(Polling::until([&] { return window.contentView()->face() == ContentView::Face::mainLayout; }));

    ASSERT_TRUE(playAndShow(track));
    // The cast gives null if the side panel holds some other widget, and the assertion then stops
    // the test before the pointer is used.
    auto* panel = qobject_cast<NowPlayingView*>(window.contentView()->mainLayout()->sidePanel()->contentWidget());
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->showsPlaceholder());
    EXPECT_EQ(panel->titleLabel()->text(), "Sung Tone");
    EXPECT_EQ(panel->artworkView()->face(), NowPlayingArtworkView::Face::image);
    EXPECT_TRUE(panel->formatLabel()->isVisible());
    // Only the start of the label is compared, so whatever follows "Stereo" is left open; the full
    // text is printed on failure.
    EXPECT_TRUE(panel->formatLabel()->text().startsWith(QString::fromUtf8("FLAC \u00b7 16-bit / 44.1 kHz \u00b7 Stereo")))
        << panel->formatLabel()->text().toStdString();
    ASSERT_EQ(panel->lyricsSection()->body(), NowPlayingLyricsSection::Body::lyrics);
    SyncedLyricsView* lyrics = panel->lyricsSection()->lyricsView();
    ASSERT_TRUE(lyrics->isSynced());
    ASSERT_EQ(lyrics->rows()->rowCount(), 4);
    EXPECT_EQ(lyrics->rows()->rowText(1), "<img src=x> stays words");

    // As playback passes each line's time, that line becomes the current one.
    struct Step {
        double render;
        int line;
    };
    for (const Step& step : {Step{1.0, 0}, Step{1.5, 1}, Step{2.5, 2}}) {
        render(step.render);
        settle();
        progress->refresh();
        // Waits 100 ms longer than the row style duration, so the row kinds and the later
        // screenshot are taken after a style change has had time to finish.
        Polling::runFor(LyricsRows::styleDurationMs + 100);
        ASSERT_EQ(lyrics->currentLineIndex(), step.line) << progress->currentTime();
        EXPECT_EQ(lyrics->rows()->rowKind(step.line), LyricsRows::Kind::current);
        EXPECT_EQ(lyrics->rows()->rowKind(step.line == 0 ? 1 : 0),
                  step.line == 0 ? LyricsRows::Kind::after : LyricsRows::Kind::before);
    }
    EXPECT_FALSE(PrivateXServer::current()->screenshot("now-playing-panel").isEmpty());

    MiniPlayerWindowManager mini(services());
    mini.showMiniPlayer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini.window()));
    Polling::runFor(200);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("mini-player-playing").isEmpty());
    // Hidden before the immersive part, so the mini player is not on screen in the last
    // screenshot.
    mini.window()->hide();

    NowPlayingArtworkView* artwork = panel->artworkView();
    QTest::mouseClick(artwork, Qt::LeftButton);
    EXPECT_EQ(ImmersiveWindowManager::shared().window(), nullptr); // a single click does nothing
    QTest::mouseDClick(artwork, Qt::LeftButton);
    ImmersiveNowPlayingView* immersive = ImmersiveWindowManager::shared().window();
    ASSERT_TRUE(immersive);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(immersive));
    Polling::runFor(600);
    EXPECT_EQ(immersive->titleLabel()->text(), "Sung Tone");
    // Nothing has been rendered since the loop ended at about 5.0 s, so the immersive lyrics must
    // land on the same line as the panel, between 4.0 and 6.0.
    EXPECT_EQ(immersive->lyricsContent()->currentLineIndex(), 2);
    // Checked after the 600 ms wait, so a repeated blur for the same cover during that time would
    // fail here.
    EXPECT_EQ(immersive->backdropBlurCount(), 1);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("immersive-playing").isEmpty());
}

} // namespace
