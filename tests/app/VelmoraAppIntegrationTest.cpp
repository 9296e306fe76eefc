// The built program end to end, as a person runs it: `velmora FILE…` on a desktop session with a
// sound server, driven with playerctl, a second launch handing its file over.
#include "database/DatabaseManager.h"
#include "support/AudioFixtures.h"
#include "support/Playerctl.h"
#include "support/Polling.h"
#include "support/PrivateNullSink.h"
#include "support/QtPrinters.h"
#include "support/SandboxEnvironment.h"
#include "support/SinkRecorder.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

// The program answers from another process: no need to spin flat out.
bool waitForProgram(const std::function<bool()>& done, int ms) {
    return Polling::until(done, ms, 50);
}

// Whether the process has its own handler for SIGTERM yet, as the kernel lists it.
bool catchesTerminate(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1u;
        }
    }
    return false;
}

class VelmoraAppIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected() || !havePlayerctl() ||
            !SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "needs the session bus, playerctl and the sound server of the test run";
        }
        // A sink of its own: other tests play into the shared one at the same time.
        ASSERT_TRUE(sink.load());
        for (const char* sub : {"home", "config", "data", "cache", "runtime", "music"}) {
            ASSERT_TRUE(QDir().mkpath(sandbox.filePath(sub)));
        }
        QFile::setPermissions(sandbox.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        music = sandbox.filePath("music");
        tone("First.flac", 440, "Open Road", "Night Owls", "Highways");
        tone("Second.flac", 660, "Second Wind", "Night Owls", "Highways");
        tone("Other.flac", 880, "Elsewhere", "Day Larks", "Byways");
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(10000)) {
                program->kill();
                program->waitForFinished();
            }
        }
    }

    void tone(const QString& name, double frequency, const QString& title, const QString& artist,
              const QString& album) {
        AudioFixtures::Spec spec;
        spec.frames = 30 * 44100;
        spec.frequency = frequency;
        spec.tags = {{"TITLE", title}, {"ARTIST", artist}, {"ALBUM", album}};
        QString error;
        ASSERT_TRUE(AudioFixtures::make(spec, music, QFileInfo(name).completeBaseName(), &error))
            << error.toStdString();
    }

    // The program's own world: a fresh home and runtime folder (so the real library and a real
    // running program are never touched), the test run's bus and sound server.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = sandboxEnvironment(sandbox.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PULSE_SINK", sink.name());
        return env;
    }

    // `captured`: its output is kept for the test; else it goes where the test's own goes.
    std::unique_ptr<QProcess> launch(const QStringList& arguments, bool captured = false,
                                     QProcessEnvironment env = {}) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env.isEmpty() ? environment() : env);
        process->setWorkingDirectory(music); // the files are given relative to it
        process->setProcessChannelMode(captured ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
        process->start(QStringLiteral(VELMORA_BINARY), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    bool statusBecomes(const QString& status, int ms = 60000) {
        return waitForProgram([&] { return playerctl({"status"}) == status; }, ms);
    }
    bool titleBecomes(const QString& title, int ms = 20000) {
        return waitForProgram([&] { return playerctl({"metadata", "title"}) == title; }, ms);
    }
    QString openedFiles() const {
        return runSqlite3(sandbox.filePath("data/Velmora/Velmora.sqlite"),
                          "SELECT file_path FROM external_tracks ORDER BY file_path");
    }

    PrivateNullSink sink;
    QTemporaryDir sandbox;
    QString music;
    std::unique_ptr<QProcess> program;
};

} // namespace

TEST_F(VelmoraAppIntegrationTest, PlaysTheFilesItIsGivenAndIsDrivenFromTheDesktop) {
    // Both files of the launch in one request: the first plays and the second is next in the queue.
    program = launch({"First.flac", "Second.flac"});
    ASSERT_TRUE(statusBecomes("Playing")) << "status: " << playerctl({"status"}).toStdString();
    EXPECT_TRUE(titleBecomes("Open Road"));
    EXPECT_EQ(playerctl({"metadata", "artist"}), "Night Owls");
    EXPECT_EQ(playerctl({"metadata", "album"}), "Highways");
    EXPECT_NEAR(playerctl({"metadata", "mpris:length"}).toDouble() / 1e6, 30.0, 0.1);

    // And it is heard.
    SinkRecorder recorder(sandbox.filePath("heard.wav"));
    ASSERT_TRUE(recorder.start());
    QThread::msleep(2000);
    recorder.stop();
    const auto heard = SinkRecorder::measure(recorder.path());
    ASSERT_TRUE(heard);
    EXPECT_GT(heard->rmsAmplitude, 0.1);
    EXPECT_NEAR(heard->roughFrequency, 440, 30);

    playerctl({"play-pause"});
    EXPECT_TRUE(statusBecomes("Paused", 10000));
    playerctl({"play-pause"});
    EXPECT_TRUE(statusBecomes("Playing", 10000));
    playerctl({"position", "10"});
    EXPECT_TRUE(
        waitForProgram([&] { return std::abs(playerctl({"position"}).toDouble() - 10.0) < 1.5; }, 10000))
        << playerctl({"position"}).toStdString();
    playerctl({"next"});
    EXPECT_TRUE(titleBecomes("Second Wind")) << playerctl({"metadata", "title"}).toStdString();
    EXPECT_EQ(playerctl({"status"}), "Playing");

    // A second launch hands its file to the running program and exits; the file joins the recently
    // opened list without interrupting what plays.
    std::unique_ptr<QProcess> second = launch({"Other.flac"});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // Given relative to the second launch's folder, stored as the absolute path.
    EXPECT_TRUE(
        waitForProgram([&] { return openedFiles().split("\n").contains(music + "/Other.flac"); }, 20000))
        << openedFiles().toStdString();
    EXPECT_EQ(playerctl({"metadata", "title"}), "Second Wind");
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(VelmoraAppIntegrationTest, AfterACrashTheNextLaunchStartsAndPlays) {
    program = launch({});
    ASSERT_TRUE(statusBecomes("Stopped")) << playerctl({"status"}).toStdString();
    program->kill(); // leaves its socket behind
    program->waitForFinished();
    ASSERT_TRUE(waitForProgram([&] { return playerctl({"status"}) != "Stopped"; }, 10000));

    program = launch({QUrl::fromLocalFile(music + "/Other.flac").toString()}); // as a desktop's %U passes it
    ASSERT_TRUE(statusBecomes("Playing")) << playerctl({"status"}).toStdString();
    EXPECT_TRUE(titleBecomes("Elsewhere"));
}

TEST_F(VelmoraAppIntegrationTest, ATerminateSignalQuitsCleanlyAndKeepsTheQueuesLastChange) {
    program = launch({"First.flac", "Second.flac"});
    ASSERT_TRUE(statusBecomes("Playing"));
    ASSERT_TRUE(titleBecomes("Open Road"));
    // The move to the second track is saved 0.5 s later; the signal comes before that, mostly.
    playerctl({"next"});
    ASSERT_TRUE(titleBecomes("Second Wind", 10000));
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(15000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);

    QFile file(sandbox.filePath("config/Velmora/preferences.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value("queueTrackIDs").toArray().size(), 2);
    EXPECT_EQ(saved.value("queueCurrentIndex").toInt(-1), 1);
}

// The saved queue comes back with the player stopped: the desktop shows its current track at 0.
TEST_F(VelmoraAppIntegrationTest, ARestartShowsTheSavedCurrentTrackStoppedAtItsStart) {
    program = launch({"First.flac", "Second.flac"});
    ASSERT_TRUE(statusBecomes("Playing"));
    playerctl({"next"});
    ASSERT_TRUE(titleBecomes("Second Wind", 10000));
    playerctl({"position", "12"});
    ASSERT_TRUE(waitForProgram([&] { return playerctl({"position"}).toDouble() >= 12.0; }, 10000));
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(15000));

    program = launch({});
    ASSERT_TRUE(titleBecomes("Second Wind")) << playerctl({"metadata", "title"}).toStdString();
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    EXPECT_EQ(playerctl({"position"}).toDouble(), 0.0);
}

TEST_F(VelmoraAppIntegrationTest, EveryArgumentIsPlayedOrNamedInTheTerminal) {
    QDir(music).mkpath("Album/Disc 2");
    QFile::copy(music + "/First.flac", music + "/Album/A.flac");
    QFile::copy(music + "/Second.flac", music + "/Album/Disc 2/B.flac");
    QDir(music).mkpath("Empty");
    QDir(music).mkpath("Scans");
    QFile::copy(music + "/First.flac", music + "/Scans/not-audio.jpg");
    QFile notes(music + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not music\n");
    notes.close();

    program = launch({});
    ASSERT_TRUE(statusBecomes("Stopped")) << playerctl({"status"}).toStdString();

    // Help and version need no window system: they answer even where no display can be reached.
    QProcessEnvironment noDisplay = environment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        noDisplay.remove(name);
    }
    struct Row {
        QStringList arguments;
        int status;
        QStringList output; // lines expected on standard output (information requests)
        QStringList errors; // lines expected on standard error, in order
        QStringList opened; // what the running program lists afterwards, relative to the music folder
    };
    const QString notLocal = "not a file on this computer (only local files can be played)";
    const Row rows[] = {
        {{"--help"},
         0,
         {"Usage: " VELMORA_BINARY " [options] [files…]", "  -v, --version  Displays version information."},
         {},
         {}},
        {{"-h"}, 0, {"Usage: " VELMORA_BINARY " [options] [files…]"}, {}, {}},
        {{"--help-all"}, 0, {"Usage: " VELMORA_BINARY " [options] [files…]"}, {}, {}},
        {{"--version"}, 0, {"Velmora 0.1.0"}, {}, {}},
        {{"Missing.flac"}, 2, {}, {"velmora: Missing.flac: no such file or folder"}, {}},
        {{"notes.txt"}, 2, {}, {"velmora: notes.txt: not an audio file Velmora can play"}, {}},
        {{"Empty"}, 2, {}, {"velmora: Empty: the folder holds no audio file Velmora can play"}, {}},
        {{"Scans"}, 2, {}, {"velmora: Scans: the folder holds no audio file Velmora can play"}, {}},
        {{"https://example.com/a.mp3"}, 2, {}, {"velmora: https://example.com/a.mp3: " + notLocal}, {}},
        {{"--shuffle-all"},
         2,
         {},
         {"velmora: Unknown option 'shuffle-all'.", "Try 'velmora --help' for more information."},
         {}},
        // A folder is walked in depth, as one dropped on the window.
        {{"Album"}, 0, {}, {}, {"Album/A.flac", "Album/Disc 2/B.flac"}},
        // The good ones are handed over; each bad one is named.
        {{"Missing.flac", QUrl::fromLocalFile(music + "/Other.flac").toString(), "notes.txt"},
         2,
         {},
         {"velmora: Missing.flac: no such file or folder",
          "velmora: notes.txt: not an audio file Velmora can play"},
         {"Other.flac"}},
    };
    QStringList listed;
    for (const Row& row : rows) {
        const std::string what = row.arguments.join(' ').toStdString();
        const bool information = row.arguments.first().startsWith("-h") ||
                                 row.arguments.first().startsWith("--help") ||
                                 row.arguments.first() == "--version";
        std::unique_ptr<QProcess> launched =
            launch(row.arguments, true, information ? noDisplay : QProcessEnvironment());
        ASSERT_TRUE(launched->waitForFinished(30000)) << what;
        EXPECT_EQ(launched->exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(launched->exitCode(), row.status) << what;
        const QStringList output = QString::fromLocal8Bit(launched->readAllStandardOutput()).split('\n');
        for (const QString& line : row.output) {
            EXPECT_TRUE(output.contains(line)) << what << ": " << output.join('\n').toStdString();
        }
        const QString errors = QString::fromLocal8Bit(launched->readAllStandardError()).trimmed();
        EXPECT_EQ(errors, row.errors.join('\n')) << what;

        for (const QString& file : row.opened) {
            listed << music + "/" + file;
        }
        listed.sort();
        EXPECT_TRUE(waitForProgram([&] { return openedFiles() == listed.join('\n'); }, 20000))
            << what << ": " << openedFiles().toStdString();
    }
    // The folder came while nothing played, so it plays; the later file is only listed.
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}), QUrl::fromLocalFile(music + "/Album/A.flac").toString());
}

TEST_F(VelmoraAppIntegrationTest, AFirstLaunchNamesItsBadArgumentsAndPlaysTheRest) {
    program = launch({"Missing.flac", "First.flac"}, true);
    ASSERT_TRUE(statusBecomes("Playing")) << playerctl({"status"}).toStdString();
    EXPECT_TRUE(titleBecomes("Open Road"));
    QString errors;
    EXPECT_TRUE(waitForProgram(
        [&] {
            errors += QString::fromLocal8Bit(program->readAllStandardError());
            return errors.contains("velmora: Missing.flac: no such file or folder\n");
        },
        10000))
        << errors.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(VelmoraAppIntegrationTest, ASecondLaunchLendsItsStartupIdToTheWindowOnX11) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xprop").isEmpty() ||
        QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        GTEST_SKIP() << "needs Xvfb, xwininfo and xprop";
    }
    // A display of its own, on a free number the server picks.
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitForProgram([&] { return server.canReadLine(); }, 10000));
    const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();
    QProcessEnvironment x11 = environment();
    x11.insert("QT_QPA_PLATFORM", "xcb");
    x11.insert("DISPLAY", display);
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "XAUTHORITY"}) {
        x11.remove(name);
    }
    // libxkbcommon-x11 hands strndup a length past the end of a terminated string, which the strict
    // string checks of the sanitised build report; it reads no further than the terminator.
    if (x11.contains("ASAN_OPTIONS")) {
        x11.insert("ASAN_OPTIONS", x11.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    }
    program = launch({}, false, x11);
    ASSERT_TRUE(statusBecomes("Stopped")) << playerctl({"status"}).toStdString();
    // The startup ids on the windows named "Velmora" (Qt makes more than one such window).
    const auto startupId = [&] {
        const QString tree = runBusClient("xwininfo", {"-display", display, "-root", "-tree"}).output;
        QString ids;
        for (const QString& line : tree.split('\n').filter("\"Velmora\"")) {
            const QString window = line.trimmed().section(' ', 0, 0);
            ids +=
                runBusClient("xprop", {"-display", display, "-id", window, "_NET_STARTUP_ID"}).output + "\n";
        }
        return ids;
    };
    ASSERT_TRUE(waitForProgram([&] { return startupId().contains("_NET_STARTUP_ID"); }, 20000))
        << startupId().toStdString();
    EXPECT_FALSE(startupId().contains("launcher-4711"));

    QProcessEnvironment launcher = x11;
    launcher.insert("DESKTOP_STARTUP_ID", "launcher-4711-velmora_TIME123456");
    std::unique_ptr<QProcess> second = launch({"Other.flac"}, false, launcher);
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(
        waitForProgram([&] { return startupId().contains(R"(= "launcher-4711-velmora_TIME123456")"); }, 10000))
        << startupId().toStdString();

    program->terminate();
    program->waitForFinished(10000);
    server.terminate();
    server.waitForFinished(5000);
}

TEST_F(VelmoraAppIntegrationTest, ATerminateSignalEndsTheLibraryDialogsWithinTwoSeconds) {
    const QString folder = sandbox.filePath("data/Velmora");
    const QString file = folder + "/Velmora.sqlite";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // What the program prints just before it asks, when it asks only once the file's check in the
        // background found the damage: a signal before that ends a program without a dialog.
        const char* askedAfter;
    };
    const Case cases[] = {
        {"the library file cannot be opened", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, nullptr},
        {"the library file is damaged",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder));
             {
                 DatabaseManager database(file);
                 ASSERT_TRUE(database.performTransaction([](DatabaseManager::TransactionContext& db) {
                     for (int i = 0; i < 1000; ++i) {
                         (void)db.execute("INSERT INTO tracks (title, title_sort, file_path, file_size, "
                                          "duration, date_added, date_modified) VALUES (?, ?, ?, 1, 1, 0, 0)",
                                          {"Song", "song", QString("/music/%1.flac").arg(i)});
                     }
                     return Status::success();
                 }));
             }
             ASSERT_TRUE(overwriteAPage(file));
         },
         "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        c.prepare();
        QFile before(file);
        const QByteArray bytes = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        program = launch({}, true);
        // The dialog holds the program at start-up.
        EXPECT_FALSE(waitForProgram([&] { return program->state() == QProcess::NotRunning; }, 4000));
        // A sanitized start on a busy machine can take longer than that to reach its signal handler.
        ASSERT_TRUE(waitForProgram([&] { return catchesTerminate(program->processId()); }, 30000));
        QByteArray printed;
        if (c.askedAfter) {
            ASSERT_TRUE(waitForProgram(
                [&] {
                    printed += program->readAllStandardError();
                    return printed.contains(c.askedAfter);
                },
                30000))
                << printed.toStdString();
        }
        QElapsedTimer timer;
        timer.start();
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(10000));
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 1);
        QFile after(file);
        EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), bytes)
            << "left as it was";
        program.reset();
    }
}
