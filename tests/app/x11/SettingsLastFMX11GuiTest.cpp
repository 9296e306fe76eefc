// The settings window of the built program, driven as a user (through the reader's actions and
// the keyboard) against a local stand-in for Last.fm: sign in, a gapless album scrobbled at its
// hand-over into the null sink, a scrobble kept while the service is away and sent at the next
// start, sign out; and Restart Now after a restore.
#include "RunningProgram.h"

#include "settings/LastFMTestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace lastfm_test;

namespace {

const QString kUser = QStringLiteral("mira");

// The signature the service checks, worked out here from the sent form and the test's secret.
QString expectedSignature(const QByteArray& body) {
    QMap<QString, QString> signedPairs;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QString key = QUrl::fromPercentEncoding(pair.left(eq));
        if (key != "format" && key != "api_sig") {
            signedPairs.insert(key, QUrl::fromPercentEncoding(pair.mid(eq + 1)));
        }
    }
    QString text;
    for (auto it = signedPairs.begin(); it != signedPairs.end(); ++it) {
        text += it.key() + it.value();
    }
    return QCryptographicHash::hash((text + apiSecret).toUtf8(), QCryptographicHash::Md5).toHex();
}

class SettingsLastFMX11GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningProgram::available({.accessibility = true, .keyring = true})) {
            GTEST_SKIP()
                << "needs Xvfb, dbus-daemon, gnome-keyring, at-spi2-core, python3-pyatspi with the reader "
                   "scripts, xdotool, playerctl and the sound server";
        }
        ASSERT_TRUE(run.prepare({.accessibility = true, .keyring = true}));
        run.addTrack("Night Tram", "Mira Solenne", 1, "First Light", 6);
        run.addTrack("Night Tram", "Mira Solenne", 2, "Second Wind", 6);
        run.makeMusicTheLibrary();
    }

    // The stand-in answers every method with a session: a 2xx JSON object without "error" is also
    // what a scrobble or an announcement is accepted with.
    void startStandIn() {
        standIn = std::make_unique<LocalHttpServer>();
        ASSERT_TRUE(standIn->start());
        LocalHttpServer::Response answer;
        answer.body = R"({"session":{"name":"mira","key":"sk-e2e-0001","subscriber":0}})";
        standIn->setResponse("POST", "/2.0/", answer);
        QFile conf(run.path("config/Velmora/services.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(("lastfm.key = " + apiKey + "\nlastfm.secret = " + apiSecret +
                    "\nlastfm.endpoint = " + standIn->baseUrl() + "/2.0/\n")
                       .toUtf8());
    }
    void launch() {
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.focusWindow("Home")) << PrivateXServer::current()->windowNames().toStdString();
    }
    void quit() { ASSERT_TRUE(run.program.terminate(20000)) << "the program ends on SIGTERM"; }

    QList<LocalHttpServer::Request> sent(const QString& method) const {
        QList<LocalHttpServer::Request> found;
        for (const auto& r : standIn->requests()) {
            if (formValue(r.body, "method") == method) {
                found << r;
            }
        }
        return found;
    }
    bool arrives(const QString& method, int count, int ms = 30000) {
        return Polling::until([&] { return sent(method).size() >= count; }, ms, 100);
    }
    ScreenReader::Tree dump(const QString& name) { return run.reader->dump(run.path(name + ".txt")); }
    bool shows(const QString& role, const QString& name, int ms = 15000) {
        return Polling::until([&] { return dump("wait").hasShowing(role, name); }, ms, 300);
    }
    void openSettings(const QString& tab) {
        ASSERT_TRUE(run.focusWindow(currentTitle()));
        run.keys({"ctrl+comma"});
        ASSERT_TRUE(run.windowShows("Settings"));
        ASSERT_TRUE(run.reader->press("page tab", "^" + tab + "$"));
        ASSERT_TRUE(shows("page tab", tab));
    }
    QString currentTitle() {
        for (const char* name : {"Home", "Albums", "Night Tram"}) {
            if (PrivateXServer::current()->windowNames().split('\n').contains(name)) {
                return name;
            }
        }
        return "Home";
    }
    // The album from its tile's Play action on the Albums page, with crossfade off so the two
    // tracks meet gaplessly.
    void playTheAlbum() {
        ASSERT_TRUE(run.reader->press("list item", "^Albums$"));
        ASSERT_TRUE(run.windowShows("Albums"));
        ASSERT_TRUE(Polling::until(
            [&] { return run.reader->press("list item", "^Night Tram by Mira Solenne$", "Play"); }, 30000,
            500));
        EXPECT_TRUE(run.playerctlBecomes({"metadata", "title"}, "First Light"));
    }

    RunningProgram run;
    std::unique_ptr<LocalHttpServer> standIn;
};

} // namespace

TEST_F(SettingsLastFMX11GuiTest, SignsInScrobblesTheGaplessHandOverKeepsWhatFailsAndSignsOut) {
    startStandIn();
    launch();
    openSettings("General");
    EXPECT_FALSE(run.screenshot("settings-general").isEmpty());
    ASSERT_TRUE(run.reader->press("page tab", "^Playback$"));
    ASSERT_TRUE(shows("push button", "Connect"));
    // The album is to meet gaplessly: crossfade off, gapless on (the default).
    ASSERT_TRUE(run.reader->press("check box", "^Enable Crossfade$"));
    EXPECT_FALSE(run.screenshot("settings-playback-signed-out").isEmpty());

    ASSERT_TRUE(run.reader->setText("^Username$", kUser));
    ASSERT_TRUE(run.reader->setText("^Password$", "p&ss w=rd+ü"));
    ASSERT_TRUE(run.reader->press("push button", "^Connect$"));
    ASSERT_TRUE(shows("label", "Connected as " + kUser)) << dump("connected").file.toStdString();
    const auto signIn = sent("auth.getMobileSession");
    ASSERT_EQ(signIn.size(), 1);
    EXPECT_EQ(formValue(signIn[0].body, "username"), kUser);
    EXPECT_EQ(formValue(signIn[0].body, "password"), "p&ss w=rd+ü");
    EXPECT_EQ(formValue(signIn[0].body, "api_sig"), expectedSignature(signIn[0].body));
    EXPECT_TRUE(dump("connected").hasShowing("push button", "Disconnect"));
    EXPECT_FALSE(dump("connected").hasShowing("label", "Sign-in will not be remembered"));
    EXPECT_FALSE(run.screenshot("settings-playback-connected").isEmpty());
    ASSERT_TRUE(run.reader->press("page tab", "^Library$"));
    ASSERT_TRUE(shows("push button", "Full Rescan"));
    EXPECT_FALSE(run.screenshot("settings-library").isEmpty());
    ASSERT_TRUE(run.reader->press("page tab", "^About$"));
    ASSERT_TRUE(shows("label", "Velmora"));
    EXPECT_FALSE(run.screenshot("settings-about").isEmpty());
    run.keys({"Escape"});

    // Two tracks into the null sink: each announced, the first scrobbled once at the hand-over.
    ASSERT_TRUE(run.focusWindow("Home"));
    playTheAlbum();
    ASSERT_TRUE(arrives("track.scrobble", 1));
    ASSERT_TRUE(arrives("track.updateNowPlaying", 2));
    EXPECT_TRUE(run.playerctlBecomes({"status"}, "Stopped"));
    Polling::runFor(1000);
    const auto scrobbles = sent("track.scrobble");
    ASSERT_EQ(scrobbles.size(), 1);
    EXPECT_EQ(formValue(scrobbles[0].body, "track"), "First Light");
    EXPECT_EQ(formValue(scrobbles[0].body, "artist"), "Mira Solenne");
    EXPECT_EQ(formValue(scrobbles[0].body, "sk"), "sk-e2e-0001");
    EXPECT_EQ(formValue(scrobbles[0].body, "api_sig"), expectedSignature(scrobbles[0].body));
    const auto announced = sent("track.updateNowPlaying");
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(formValue(announced[0].body, "track"), "First Light");
    EXPECT_EQ(formValue(announced[1].body, "track"), "Second Wind");

    // With the service away the scrobbles are kept — the album's last track, judged as the album
    // starts again, and the first at its hand-over — and the next start sends them.
    standIn->stop();
    playTheAlbum();
    EXPECT_TRUE(run.playerctlBecomes({"metadata", "title"}, "Second Wind"));
    Polling::runFor(2000);
    quit();
    EXPECT_EQ(runBusClient("sqlite3", {run.path("data/Velmora/Velmora.sqlite"),
                                       "SELECT group_concat(track_title) FROM lastfm_scrobble_queue"})
                  .output,
              "Second Wind,First Light");
    startStandIn(); // a new port, written to services.conf before the start
    launch();
    ASSERT_TRUE(arrives("track.scrobble", 2));
    QStringList delivered;
    for (const auto& request : sent("track.scrobble")) {
        delivered << formValue(request.body, "track");
        EXPECT_EQ(formValue(request.body, "sk"), "sk-e2e-0001") << "the session came from the keyring";
    }
    delivered.sort();
    EXPECT_EQ(delivered.join(","), "First Light,Second Wind");
    EXPECT_TRUE(Polling::until(
        [&] {
            return runBusClient("sqlite3", {run.path("data/Velmora/Velmora.sqlite"),
                                            "SELECT COUNT(*) FROM lastfm_scrobble_queue"})
                       .output == "0";
        },
        10000, 200));

    // Signing out brings the sign-in face back.
    openSettings("Playback");
    ASSERT_TRUE(run.reader->press("push button", "^Disconnect$"));
    ASSERT_TRUE(shows("push button", "Connect"));
    EXPECT_FALSE(dump("signed-out").hasShowing("label", "Connected as " + kUser));
    EXPECT_FALSE(run.screenshot("settings-playback-after-sign-out").isEmpty());
}

namespace {

// The built program's processes running with `runtime` as their runtime folder (this sandbox's).
QList<pid_t> programsIn(const QString& runtime) {
    const QString binary = QFileInfo(QStringLiteral(VELMORA_BINARY)).canonicalFilePath();
    QList<pid_t> found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit() || QFile::symLinkTarget("/proc/" + pid + "/exe") != binary) {
            continue;
        }
        QFile environ("/proc/" + pid + "/environ");
        if (environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains(("XDG_RUNTIME_DIR=" + runtime).toUtf8())) {
            found << pid.toInt();
        }
    }
    return found;
}

bool processExists(pid_t pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

TEST_F(SettingsLastFMX11GuiTest, RestartNowAfterARestoreLeavesOneNewProgramOnTheSocket) {
    startStandIn();
    launch();
    const QString runtime = run.path("runtime");
    const QString socket = runtime + QStringLiteral("/velmora-%1.socket").arg(::getuid());
    ASSERT_TRUE(Polling::until([&] { return QFileInfo::exists(socket); }, 10000, 100));
    openSettings("Library");
    ASSERT_TRUE(run.reader->press("push button", "^Backup to Cloud Folder$"));
    ASSERT_TRUE(Polling::until(
        [&] {
            const auto nodes = dump("backup").nodes;
            return std::any_of(nodes.begin(), nodes.end(),
                               [](const auto& n) { return n.showing && n.name.startsWith("Last backup: "); });
        },
        20000, 300));
    ASSERT_TRUE(run.reader->press("push button", "^Restore from Cloud Folder$"));
    ASSERT_TRUE(run.windowShows("Cloud Folder Backups"));
    ASSERT_TRUE(
        Polling::until([&] { return run.reader->press("push button", "^Restore (?!from ).+"); }, 10000, 300))
        << [&] {
               QStringList buttons;
               for (const auto& n : dump("sheet").nodes) {
                   buttons << n.role + ":" + n.name + (n.showing ? "" : "(hidden)");
               }
               return buttons.join(" | ").toStdString();
           }();
    ASSERT_TRUE(run.windowShows("Restore Backup?"));
    ASSERT_TRUE(run.reader->press("push button", "^Restore$"));
    ASSERT_TRUE(run.windowShows("Backup Restored", 30000));
    EXPECT_FALSE(run.screenshot("settings-backup-restored").isEmpty());
    const pid_t old = run.program.pid();
    ASSERT_TRUE(run.reader->press("push button", "^Restart Now$"));

    // The old program quits the normal way and the one it started becomes the running program.
    ASSERT_TRUE(Polling::until([&] { return !run.program.isRunning(); }, 30000, 100))
        << "the old program ended";
    QList<pid_t> restarted;
    ASSERT_TRUE(Polling::until(
        [&] {
            restarted = programsIn(runtime);
            return !restarted.isEmpty();
        },
        30000, 200));
    ASSERT_EQ(restarted.size(), 1);
    EXPECT_NE(restarted[0], old);
    EXPECT_TRUE(run.focusWindow("Home"));
    EXPECT_FALSE(run.screenshot("settings-restarted").isEmpty());
    // A later launch finds it on the socket and hands over to it.
    const ClientRun second = run.session->run(VELMORA_BINARY, {}, 60000);
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_EQ(programsIn(runtime), restarted);

    ::kill(restarted[0], SIGTERM);
    EXPECT_TRUE(Polling::until([&] { return !processExists(restarted[0]); }, 20000, 100));
    EXPECT_FALSE(QFileInfo::exists(socket)) << "the socket goes with the program";
}
