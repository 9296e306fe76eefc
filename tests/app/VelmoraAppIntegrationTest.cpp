// The built program end to end, as a person runs it: `velmora FILE…` on a desktop session with a
// sound server, driven with playerctl, a second launch handing its file over.
#include "database/DatabaseManager.h"
#include "support/AudioFixtures.h"
#include "support/Playerctl.h"
#include "support/PrivateNullSink.h"
#include "support/QtPrinters.h"
#include "support/SinkRecorder.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString runtime = env.value("XDG_RUNTIME_DIR");
        if (!env.contains("PULSE_SERVER") && !runtime.isEmpty()) {
            env.insert("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
        }
        env.insert("HOME", sandbox.filePath("home"));
        env.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
        env.insert("XDG_DATA_HOME", sandbox.filePath("data"));
        env.insert("XDG_CACHE_HOME", sandbox.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", sandbox.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PULSE_SINK", sink.name());
        return env;
    }

    std::unique_ptr<QProcess> launch(const QStringList& arguments) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setWorkingDirectory(music); // the files are given relative to it
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(VELMORA_BINARY), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    bool statusBecomes(const QString& status, int ms = 60000) {
        return waitFor([&] { return playerctl({"status"}) == status; }, ms);
    }
    bool titleBecomes(const QString& title, int ms = 20000) {
        return waitFor([&] { return playerctl({"metadata", "title"}) == title; }, ms);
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
    EXPECT_TRUE(waitFor([&] { return std::abs(playerctl({"position"}).toDouble() - 10.0) < 1.5; }, 10000))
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
    EXPECT_TRUE(waitFor([&] { return openedFiles().split("\n").contains(music + "/Other.flac"); }, 20000))
        << openedFiles().toStdString();
    EXPECT_EQ(playerctl({"metadata", "title"}), "Second Wind");
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(VelmoraAppIntegrationTest, AfterACrashTheNextLaunchStartsAndPlays) {
    program = launch({});
    ASSERT_TRUE(statusBecomes("Stopped")) << playerctl({"status"}).toStdString();
    program->kill(); // leaves its socket behind
    program->waitForFinished();
    ASSERT_TRUE(waitFor([&] { return playerctl({"status"}) != "Stopped"; }, 10000));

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

TEST_F(VelmoraAppIntegrationTest, ATerminateSignalEndsTheLibraryDialogsWithinTwoSeconds) {
    const QString folder = sandbox.filePath("data/Velmora");
    const QString file = folder + "/Velmora.sqlite";
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"the library file cannot be opened", [&] { ASSERT_TRUE(QDir().mkpath(file)); }},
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
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        c.prepare();
        QFile before(file);
        const QByteArray bytes = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        program = launch({});
        // The dialog holds the program at start-up.
        EXPECT_FALSE(waitFor([&] { return program->state() == QProcess::NotRunning; }, 4000));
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
