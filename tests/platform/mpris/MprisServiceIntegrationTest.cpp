#include "platform/mpris/MprisService.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs playerctl against our service while the main loop keeps answering D-Bus calls.
QString playerctl(const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("playerctl", QStringList{"-p", "velmora"} + args);
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    return QString::fromUtf8(process.readAll()).trimmed();
}

class MprisServiceIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus in this run";
        }
        ASSERT_TRUE(service.registerOnSessionBus());
    }
    MprisService service;
};

} // namespace

TEST_F(MprisServiceIntegrationTest, PlayerctlSeesTheTrackAndTheStatus) {
    MprisMetadata m;
    m.trackId = 42;
    m.title = "Open Road";
    m.artist = QString("Night Owls");
    m.album = QString("Highways");
    m.trackNumber = 3;
    m.lengthMicroseconds = 185'000'000;
    service.setMetadata(m);
    service.setPlaybackStatus("Playing");
    MprisCommands commands;
    commands.play = [] {};
    commands.pause = [] {};
    commands.position = [] { return 12.5; };
    service.setCommands(commands);

    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_EQ(playerctl({"metadata", "title"}), "Open Road");
    EXPECT_EQ(playerctl({"metadata", "artist"}), "Night Owls");
    EXPECT_EQ(playerctl({"metadata", "album"}), "Highways");
    EXPECT_EQ(playerctl({"metadata", "mpris:length"}), "185000000");
    EXPECT_EQ(playerctl({"metadata", "xesam:trackNumber"}), "3");
    // playerctl extrapolates a playing track's position by the time its call took.
    EXPECT_NEAR(playerctl({"position"}).toDouble(), 12.5, 0.5);
    service.setPlaybackStatus("Paused");
    EXPECT_EQ(playerctl({"status"}), "Paused");
}

TEST_F(MprisServiceIntegrationTest, CommandsReachThePlayer) {
    QStringList calls;
    double position = 30;
    MprisMetadata m;
    m.trackId = -3; // a file opened from outside the library
    m.title = "x";
    service.setMetadata(m);
    MprisCommands commands;
    commands.play = [&] { calls << "play"; };
    commands.pause = [&] { calls << "pause"; };
    commands.playPause = [&] { calls << "toggle"; };
    commands.next = [&] { calls << "next"; };
    commands.previous = [&] { calls << "previous"; };
    commands.stop = [&] { calls << "stop"; };
    commands.setPosition = [&](double s) {
        calls << QString("to %1").arg(s);
        position = s;
    };
    commands.position = [&] { return position; };
    service.setCommands(commands);
    playerctl({"play-pause"});
    playerctl({"next"});
    playerctl({"previous"});
    playerctl({"play"});
    playerctl({"pause"});
    playerctl({"position", "10"});
    playerctl({"position", "5+"});
    EXPECT_EQ(calls, (QStringList{"toggle", "next", "previous", "play", "pause", "to 10", "to 15"}));
}

TEST_F(MprisServiceIntegrationTest, WithoutATrackTheMetadataIsEmpty) {
    service.setMetadata(std::nullopt);
    EXPECT_TRUE(service.metadataMap().isEmpty());
    EXPECT_EQ(playerctl({"status"}), "Stopped");
}
