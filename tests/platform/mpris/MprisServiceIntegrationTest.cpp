/*
 * Publishes an MprisService on the session bus and drives it from outside with playerctl and raw
 * D-Bus calls, as a desktop would. State goes out through setMetadata, setPlaybackStatus and the
 * getters in MprisCommands; requests come back through the other callbacks, which the tests record
 * as strings. Reading a property after writing it shows that both directions agree. The tests are
 * skipped when the session bus or playerctl is absent.
 */
#include "platform/mpris/MprisService.h"
#include "support/Playerctl.h"
#include "support/QtPrinters.h"

#include <QDBusConnection>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class MprisServiceIntegrationTest : public ::testing::Test {
protected:
    // Both a skip and a failed ASSERT in SetUp keep the test body from running, so the bodies can
    // rely on a registered service. GoogleTest builds a new fixture for each test, and with it a
    // new service.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected() || !havePlayerctl()) {
            GTEST_SKIP() << "no session bus or playerctl in this run";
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
    // MPRIS lengths are in microseconds: this is 185 s, or 3:05.
    m.lengthMicroseconds = 185'000'000;
    service.setMetadata(m);
    service.setPlaybackStatus("Playing");
    MprisCommands commands;
    commands.play = [] {};
    commands.pause = [] {};
    // The callback answers in seconds, the unit playerctl prints, whereas MPRIS itself carries
    // positions in microseconds.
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
    // The status is changed after registration, so the next query must see the new value and not
    // one remembered from the first.
    service.setPlaybackStatus("Paused");
    EXPECT_EQ(playerctl({"status"}), "Paused");
}

TEST_F(MprisServiceIntegrationTest, CommandsReachThePlayer) {
    // The commands capture these two by reference, so the client calls must be finished before the
    // body returns; the service is a fixture member and lives longer.
    QStringList calls;
    double position = 30;
    MprisMetadata m;
    // A D-Bus object path allows letters, digits and underscores between its slashes, so the minus
    // sign cannot go into the track's path as it stands.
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
    // Storing the new position matters for the relative seek below, which starts from what the
    // position callback returns.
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
    // "5+" arrives as an absolute 15 because the seek before it moved the position to 10; from the
    // initial 30 it would have been 35. Comparing the whole list also checks the order and rules
    // out extra calls.
    EXPECT_EQ(calls, (QStringList{"toggle", "next", "previous", "play", "pause", "to 10", "to 15"}));
}

TEST_F(MprisServiceIntegrationTest, WithoutATrackTheMetadataIsEmpty) {
    service.setMetadata(std::nullopt);
    EXPECT_TRUE(service.metadataMap().isEmpty());
    // The test sets no status itself, so Stopped is what the service reports on its own.
    EXPECT_EQ(playerctl({"status"}), "Stopped");
}

namespace {

// A player's settings as the service's commands keep them, with every call the desktop made.
struct FakeSettings {
    QStringList calls;
    double volume = 0.5;
    MprisLoopStatus loop = MprisLoopStatus::none;
    bool shuffle = false;

    // The callbacks capture this, so the object must stay where it is and outlive their use.
    // Setters log the call and store the value, and the getters return it, which lets a later read
    // show what the player accepted.
    MprisCommands commands() {
        MprisCommands c;
        c.play = [] {}; // playerctl asks to stop only a player that can play
        c.pause = [this] { calls << "pause"; };
        c.stop = [this] { calls << "stop"; };
        c.volume = [this] { return volume; };
        c.setVolume = [this](double v) {
            // arg() writes a double in its shortest form, so 1.0 is logged as "volume 1" and 0.3
            // as "volume 0.3".
            calls << QString("volume %1").arg(v);
            volume = v;
        };
        c.loopStatus = [this] { return loop; };
        c.setLoopStatus = [this](MprisLoopStatus l) {
            // Logged as the enum's number; the table further down expects 0 for None, 1 for Track
            // and 2 for Playlist.
            calls << QString("loop %1").arg(int(l));
            loop = l;
        };
        c.shuffle = [this] { return shuffle; };
        c.setShuffle = [this](bool on) {
            calls << QString("shuffle %1").arg(on);
            shuffle = on;
        };
        // toLocalFile() undoes the percent encoding, so My%20Song.flac is logged with a space.
        c.openFile = [this](const QUrl& file) { calls << "open " + file.toLocalFile(); };
        return c;
    }
};

// Sets a player property with a raw call, for values to be sent exactly as written. Volume with
// double:-0.5 ends in the argument variant:double:-0.5.
QString propertySet(const QString& name, const QString& typedValue) {
    return mprisCall({"org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
                      "string:" + name, "variant:" + typedValue})
        .output;
}

} // namespace

TEST_F(MprisServiceIntegrationTest, WritablePropertiesAndMethodsReachThePlayer) {
    FakeSettings settings;
    service.setCommands(settings.commands());
    struct Row {
        QStringList command;  // playerctl, or dbus-send when it starts with "set"
        const char* call;     // what the player was asked, nullptr: nothing
        QStringList readBack; // playerctl
        const char* value;
    };
    // The rows depend on their order, since the settings carry over. The NaN row reads 0.000000
    // because the row before it set 0, and the refused Forever leaves the Playlist of the previous
    // row. Volumes are clamped to 0..1 before the player sees them: 1.7 arrives as 1 and -0.5 as
    // 0.
    const Row rows[] = {
        {{"volume", "0.3"}, "volume 0.3", {"volume"}, "0.300000"},
        {{"volume", "1.7"}, "volume 1", {"volume"}, "1.000000"},
        {{"set", "Volume", "double:-0.5"}, "volume 0", {"volume"}, "0.000000"},
        // Not a number leaves the volume where it was.
        {{"set", "Volume", "double:nan"}, nullptr, {"volume"}, "0.000000"},
        {{"loop", "Track"}, "loop 1", {"loop"}, "Track"},
        {{"loop", "Playlist"}, "loop 2", {"loop"}, "Playlist"},
        {{"set", "LoopStatus", "string:Forever"}, nullptr, {"loop"}, "Playlist"},
        {{"loop", "None"}, "loop 0", {"loop"}, "None"},
        {{"shuffle", "On"}, "shuffle 1", {"shuffle"}, "On"},
        {{"shuffle", "Off"}, "shuffle 0", {"shuffle"}, "Off"},
        {{"stop"}, "stop", {"status"}, "Stopped"},
        // Only the normal rate is played; 0 pauses.
        {{"set", "Rate", "double:0"}, "pause", {"status"}, "Stopped"},
        {{"set", "Rate", "double:2"}, nullptr, {"status"}, "Stopped"},
        {{"open", "file:///srv/music/My%20Song.flac"}, "open /srv/music/My Song.flac", {"status"}, "Stopped"},
        {{"open", "file://localhost/srv/x.flac"}, "open /srv/x.flac", {"status"}, "Stopped"},
    };
    for (const Row& row : rows) {
        const QString what = row.command.join(' ');
        // Just the log is cleared between rows; volume, loop and shuffle keep their values.
        settings.calls.clear();
        if (row.command.first() == "set") {
            propertySet(row.command[1], row.command[2]);
        } else {
            playerctl(row.command);
        }
        // A row with nullptr expects an empty list, so a refused value must not reach the player
        // in any form.
        EXPECT_EQ(settings.calls, row.call ? QStringList{row.call} : QStringList{}) << what.toStdString();
        EXPECT_EQ(playerctl(row.readBack), row.value) << what.toStdString();
    }
}

TEST_F(MprisServiceIntegrationTest, OnlyLocalFileUrisAreOpened) {
    FakeSettings settings;
    service.setCommands(settings.commands());
    for (const char* uri : {"https://example.com/a.mp3", "file://otherhost/x.flac", "smb://nas/x.flac",
                            "relative/x.flac", ""}) {
        const ClientRun run = mprisCall({"org.mpris.MediaPlayer2.Player.OpenUri", QString("string:") + uri});
        EXPECT_NE(run.exitCode, 0) << uri;
        // The caller must get a D-Bus error reply with this name, not a silent success.
        EXPECT_TRUE(run.output.contains("org.freedesktop.DBus.Error.NotSupported"))
            << run.output.toStdString();
    }
    EXPECT_TRUE(settings.calls.isEmpty()) << settings.calls.join(", ").toStdString();

    // Without a way to open files, even a file URI is refused rather than dropped.
    service.setCommands({});
    EXPECT_NE(mprisCall({"org.mpris.MediaPlayer2.Player.OpenUri", "string:file:///srv/x.flac"}).exitCode, 0);
}

TEST_F(MprisServiceIntegrationTest, TheMimeTypesAreThoseOfTheDesktopEntry) {
    QFile entry(VELMORA_DESKTOP_ENTRY);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // value(0) gives an empty string if no line matches, which leaves the expected list empty and
    // fails the size check below.
    const QString line =
        QString::fromUtf8(entry.readAll()).split('\n').filter(QRegularExpression("^MimeType=")).value(0);
    // Desktop entry lists usually end in a semicolon, and SkipEmptyParts drops the empty item
    // after it.
    QStringList expected = line.mid(QString("MimeType=").size()).split(';', Qt::SkipEmptyParts);
    // Without this check, two empty lists would compare equal and the test would prove nothing.
    ASSERT_GT(expected.size(), 5);

    const ClientRun run = mprisCall({"org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2",
                                     "string:SupportedMimeTypes"});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    QStringList announced;
    // dbus-send prints each array element as string "audio/flac"; the group captures the text
    // between the quotes.
    const QRegularExpression quoted(R"re(string "([^"]*)")re");
    for (auto it = quoted.globalMatch(run.output); it.hasNext();) {
        announced << it.next().captured(1);
    }
    // QStringList compares element by element, so the service must announce the types in the order
    // of the desktop entry.
    EXPECT_EQ(announced, expected);
}
