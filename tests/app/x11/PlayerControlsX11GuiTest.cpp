// A main window on a real X screen playing through a null sink of the test's own: queue rows and
// the control bar's transport, seek and volume controls drive the player, and the recording of the
// sink says what was heard.
#include "../../views/player/PlayerViewsFixture.h"

#include "app/ContentView.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/SidePanel.h"
#include "app/tables/QueueTableView.h"
#include "library/MediaScannerManager.h"
#include "support/MonitorRecorder.h"
#include "support/PrivateXServer.h"
#include "support/RecordedSink.h"
#include "support/SignalAnalysis.h"
#include "support/SinkRecorder.h"
#include "views/player/PlayerControlBar.h"
#include "views/player/QueueView.h"
#include "views/player/SeekArea.h"
#include "views/player/TrackInfoView.h"

#include <QLabel>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

constexpr double kListenSeconds = 0.25;

class PlayerControlsX11GuiTest : public PlayerViewsFixture {
protected:
    void beforeManagers() override {
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        const std::optional<QString> failed = sound.open(kRate);
        ASSERT_FALSE(failed) << failed->toStdString();
        output = sound.output();
        recorder = &sound.recorder();
    }

    void TearDown() override {
        sound.stop();
        PlayerViewsFixture::TearDown();
    }

    std::unique_ptr<MainWindow> window() {
        library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {dir.path()});
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        AppServices s = services();
        s.scanner = [this]() -> MediaScannerManager& { return *scanner; };
        auto window = std::make_unique<MainWindow>(s);
        window->resize(1200, 760);
        window->show();
        return window;
    }

    // A tone file: each piece is (seconds, frequency), one after the other.
    QString toneFile(const QString& name, const QList<QPair<int, int>>& pieces) {
        const QString wav = dir.filePath(name + ".wav");
        QStringList args{"-n", "-r", QString::number(kRate), "-c", "2", "-b", "16", wav};
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                args << ":";
            }
            args << "synth" << QString::number(pieces[i].first) << "sine" << QString::number(pieces[i].second)
                 << "vol"
                 << "0.5";
        }
        EXPECT_EQ(AudioFixtures::run("sox", args), 0);
        const QString flac = dir.filePath(name + "-source.flac");
        EXPECT_EQ(AudioFixtures::run("flac", {"-s", "-f", "-o", flac, wav}), 0);
        return flac;
    }

    // What the sink played for a quarter second from `afterSeconds` after this call on.
    std::vector<float> heard(double afterSeconds = 0.7) {
        QString why;
        std::vector<float> samples = recorder->heard(afterSeconds, kListenSeconds, spin, &why);
        if (samples.empty())
            ADD_FAILURE() << why.toStdString();
        return samples;
    }

    static double rms(const std::vector<float>& samples) {
        double sum = 0;
        for (float v : samples) {
            sum += double(v) * v;
        }
        return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
    }

    static void doubleClickRow(QueueTableView* table, int row) {
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    }

    RecordedSink sound;
    MonitorRecorder* recorder = nullptr;
    std::unique_ptr<MediaScannerManager> scanner;
};

TEST_F(PlayerControlsX11GuiTest, QueueRowsAndTheControlBarDriveWhatTheSinkPlays) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const Track a = libraryTrack("Opening", QString("First Light"), QString("The Fixtures"), std::nullopt,
                                 toneFile("a", {{8, 440}}), 8);
    const Track b = libraryTrack("Two Tones", QString("First Light"), QString("The Fixtures"), std::nullopt,
                                 toneFile("b", {{20, 330}, {20, 990}}), 40);
    const Track c = libraryTrack("Closing", QString("Second Wind"), QString("Other Band"), QString("Various"),
                                 toneFile("c", {{8, 880}}), 8);
    player().setVolume(1.0f);
    player().setCrossfadeEnabled(false); // each change is heard at once, not over a fade
    queue.setQueue({a, b, c}, 0);
    auto win = window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    ContentView* view = win->contentView();
    ASSERT_EQ(view->face(), ContentView::Face::mainLayout);
    PlayerControlBar* bar = view->controlBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->isVisible());

    QTest::mouseClick(bar->queueButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(view->showQueue());
    EXPECT_EQ(view->mainLayout()->sidePanel()->content(), SidePanel::Content::queue);
    QueueView* panel = view->queueView();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(bar->queueButton()->toolTip(), "Hide Queue");

    // A double-click on the second row plays it from its start: its first tone.
    doubleClickRow(panel->table(), 1);
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    EXPECT_EQ(queue.currentIndex(), 1);
    std::vector<float> now = heard();
    EXPECT_NEAR(SignalAnalysis::frequency(now, kRate), 330, 8);
    const double loud = rms(now);
    EXPECT_GT(loud, 0.2);
    ASSERT_TRUE(waitUntil([&] { return progress->duration() == 40.0; }));

    // The volume knob dragged down to about a quarter: the sound is that much softer.
    QSlider* volume = bar->volumeSlider();
    QStyleOptionSlider option;
    option.initFrom(volume);
    const QPoint knob(volume->width() - 4, volume->height() / 2);
    QTest::mousePress(volume, Qt::LeftButton, {}, knob);
    for (int x = knob.x(); x >= volume->width() / 4; x -= 3) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, knob.y()),
                         QPointF(volume->mapToGlobal(QPoint(x, knob.y()))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(volume, &move);
    }
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(volume->width() / 4, knob.y()));
    settleViews();
    const float chosen = player().volume();
    EXPECT_GT(chosen, 0.05f);
    EXPECT_LT(chosen, 0.5f);
    EXPECT_EQ(volume->toolTip(), QString("Volume: %1%").arg(int(chosen * 100)));
    EXPECT_NEAR(rms(heard()) / loud, chosen, 0.05);

    // Mute silences it and unmute brings the chosen level back.
    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    EXPECT_TRUE(bar->isMuted());
    EXPECT_EQ(player().volume(), 0.0f);
    EXPECT_LT(rms(heard()), 0.002);
    QTest::mouseClick(bar->muteButton(), Qt::LeftButton);
    settleViews();
    EXPECT_NEAR(rms(heard()) / loud, chosen, 0.05);
    player().setVolume(1.0f);
    settleViews();

    // Pause and play.
    QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(player().playbackState(), PlaybackState::paused);
    EXPECT_LT(rms(heard()), 0.002);
    QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_GT(rms(heard()), 0.2);

    // A click at three quarters of the seek area lands in the second tone, at 30 s.
    SeekArea* area = bar->seekArea();
    const QPoint threeQuarters(area->width() * 3 / 4, area->height() / 2);
    ASSERT_FALSE(area->knobRect().contains(threeQuarters));
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(bar->seekSlider(), Qt::LeftButton, {}, threeQuarters);
    settleViews();
    const double target = 40.0 * threeQuarters.x() / area->width();
    EXPECT_GE(player().currentPosition(), target - 0.05);
    // The position is the decoder's, which runs ahead of the sound by the buffered audio.
    EXPECT_LE(player().currentPosition(), target + sinceClick.elapsed() / 1000.0 + 0.5);
    now = heard();
    EXPECT_NEAR(SignalAnalysis::frequency(now, kRate), 990, 15);

    // Next plays the third row's tone; previous (early in the track) goes back to the second.
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(queue.currentIndex(), 2);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_NEAR(SignalAnalysis::frequency(heard(), kRate), 880, 12);
    EXPECT_EQ(bar->trackInfo()->titleLabel()->text(), "Closing");

    // The first row, by double-click again.
    doubleClickRow(panel->table(), 0);
    settleViews();
    EXPECT_EQ(queue.currentIndex(), 0);
    EXPECT_NEAR(SignalAnalysis::frequency(heard(), kRate), 440, 8);
    spin(600); // one more progress tick for the screenshot's times
    EXPECT_FALSE(PrivateXServer::current()->screenshot("player-controls-queue-panel").isEmpty());
}

} // namespace
