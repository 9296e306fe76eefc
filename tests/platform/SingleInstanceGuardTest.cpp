/*
 * Checks that one program owns a socket and that later launches hand it their files instead of
 * starting again. The first guard claims the socket on the test's thread and collects what it
 * receives in the fixture; launchAgain claims the same path from a second thread. The test's
 * thread must keep processing events meanwhile, since the first guard answers from there. The last
 * tests skip the socket and feed the message encoder and decoder directly, with cut, foreign and
 * forged input.
 */
#include "platform/SingleInstanceGuard.h"

#include "support/Polling.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

class SingleInstanceGuardTest : public ::testing::Test {
protected:
    QString socketPath() const { return dir.filePath("velmora.socket"); }

    // A later launch: its own process in real life, its own thread here, so this thread can answer.
    SingleInstanceGuard::Outcome launchAgain(const QList<QUrl>& files, int timeoutMs = 5000,
                                             const QString& token = {}) {
        // Only the flag is atomic: outcome is a plain variable, read after join(), when the other
        // thread can no longer write it.
        std::atomic<bool> finished{false};
        SingleInstanceGuard::Outcome outcome = SingleInstanceGuard::Outcome::primary;
        std::thread launch([&] {
            // Created inside the thread, because a QObject belongs to the thread that makes it.
            SingleInstanceGuard second(socketPath());
            outcome = second.claim(files, timeoutMs, token);
            finished = true;
        });
        (void)Polling::until([&] { return finished.load(); }, timeoutMs + 5000);
        launch.join();
        return outcome;
    }

    // Call it before claim(), so that no batch arrives unseen. Each batch adds one entry to both
    // lists, which keeps files and token of a launch at the same index.
    void watch(SingleInstanceGuard& guard) {
        QObject::connect(&guard, &SingleInstanceGuard::filesReceived, &guard,
                         [this](const QList<QUrl>& files, const QString& token) {
                             received.append(files);
                             tokens.append(token);
                         });
    }

    QTemporaryDir dir;
    QList<QList<QUrl>> received;
    QStringList tokens;
};

QList<QUrl> someFiles() {
    // The second name holds a space and a "#": sent unescaped, everything from the "#" on would be
    // read as a URL fragment and lost.
    return {QUrl::fromLocalFile("/music/One.flac"), QUrl::fromLocalFile("/music/Two #2.flac"),
            QUrl::fromLocalFile("/music/Live")};
}

// A socket file with nobody listening, as a crashed program leaves it.
void leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Strictly less, so that at least one byte of the zeroed array stays behind the path as its
    // terminator.
    ASSERT_LT(native.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, native.constData(), native.size());
    // bind() creates the socket file, and closing the descriptor does not delete it. With no
    // listen() in between, a later connect is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A lock file whose owner has exited.
void leaveStaleLock(const QString& path) {
    QProcess done;
    done.start("true");
    ASSERT_TRUE(done.waitForStarted());
    // Has to be read while the process counts as running; QProcess reports 0 once it has finished.
    const qint64 deadPid = done.processId();
    ASSERT_TRUE(done.waitForFinished());
    ASSERT_GT(deadPid, 0);
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Process number, program name and host name, one per line. The host must be this machine, as
    // a process number says nothing about another one.
    lock.write(QByteArray::number(deadPid) + "\nvelmora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

} // namespace

TEST_F(SingleInstanceGuardTest, ASecondLaunchHandsAllItsFilesOverInOneBatch) {
    SingleInstanceGuard first(socketPath());
    watch(first);
    ASSERT_EQ(first.claim({}), SingleInstanceGuard::Outcome::primary);
    ASSERT_TRUE(first.isListening());

    EXPECT_EQ(launchAgain(someFiles()), SingleInstanceGuard::Outcome::forwarded);
    (void)Polling::until([&] { return !received.isEmpty(); });
    EXPECT_EQ(received, QList<QList<QUrl>>{someFiles()});

    // A launch without files still reaches the running program (which may raise its window).
    EXPECT_EQ(launchAgain({}), SingleInstanceGuard::Outcome::forwarded);
    (void)Polling::until([&] { return received.size() == 2; });
    // Stops the test here if the second batch is missing, since the next line indexes it.
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(SingleInstanceGuardTest, TheLaunchsActivationTokenComesWithItsFiles) {
    SingleInstanceGuard first(socketPath());
    watch(first);
    ASSERT_EQ(first.claim({}), SingleInstanceGuard::Outcome::primary);
    EXPECT_EQ(launchAgain(someFiles(), 5000, "kwin-8832-3_TIME1234567"),
              SingleInstanceGuard::Outcome::forwarded);
    EXPECT_EQ(launchAgain({}, 5000, "b6c3f0e2-wayland"), SingleInstanceGuard::Outcome::forwarded);
    EXPECT_EQ(launchAgain({}), SingleInstanceGuard::Outcome::forwarded);
    (void)Polling::until([&] { return received.size() == 3; });
    EXPECT_EQ(received, (QList<QList<QUrl>>{someFiles(), {}, {}}));
    // The launch without a token must yield an empty one, not the token left from the launch
    // before.
    EXPECT_EQ(tokens, (QStringList{"kwin-8832-3_TIME1234567", "b6c3f0e2-wayland", ""}));
}

TEST_F(SingleInstanceGuardTest, LeftoversOfACrashDoNotBlockTheNextStart) {
    leaveStaleSocket(socketPath());
    leaveStaleLock(socketPath() + ".lock");
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    SingleInstanceGuard first(socketPath());
    watch(first);
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(first.claim({}, 3000), SingleInstanceGuard::Outcome::primary);
    // A start that sat out the whole 3000 ms for the lock would exceed this bound, so passing
    // shows that the dead owner was recognised.
    EXPECT_LT(timer.elapsed(), 2500) << "waited for the dead owner's lock";
    ASSERT_TRUE(first.isListening());

    EXPECT_EQ(launchAgain(someFiles()), SingleInstanceGuard::Outcome::forwarded);
    (void)Polling::until([&] { return !received.isEmpty(); });
    EXPECT_EQ(received, QList<QList<QUrl>>{someFiles()});
}

TEST_F(SingleInstanceGuardTest, TheSocketGoesWithTheRunningProgram) {
    {
        SingleInstanceGuard first(socketPath());
        ASSERT_EQ(first.claim({}), SingleInstanceGuard::Outcome::primary);
        EXPECT_TRUE(QFileInfo::exists(socketPath()));
    }
    // The guard went out of scope above, and its destructor has to remove the socket file.
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    SingleInstanceGuard next(socketPath());
    EXPECT_EQ(next.claim({}), SingleInstanceGuard::Outcome::primary);
    EXPECT_TRUE(next.isListening());
}

TEST_F(SingleInstanceGuardTest, AProgramThatNeverAnswersIsReportedAndNotReplaced) {
    // Connecting succeeds because the socket is listening, but nothing reads the message or
    // replies, so the launch runs into its 500 ms limit.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketPath()));
    EXPECT_EQ(launchAgain(someFiles(), 500), SingleInstanceGuard::Outcome::noAnswer);
    // The silent program must keep its socket: taking it over would leave two programs running.
    EXPECT_TRUE(silent.isListening());
    EXPECT_TRUE(QFileInfo::exists(socketPath()));
}

TEST(SingleInstanceGuardMessageTest, DecodingWaitsForTheWholeMessageAndRefusesStrangers) {
    const QByteArray whole = SingleInstanceGuard::encodeMessage(someFiles());
    bool malformed = false;
    EXPECT_EQ(SingleInstanceGuard::decodeMessage(whole, &malformed).value().files, someFiles());
    EXPECT_FALSE(malformed);

    // Cut to nothing, inside the first line, right after it, and one byte short of the end. No
    // value with malformed still false means that more bytes are awaited.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), whole.indexOf('\n') + 1, whole.size() - 1}) {
        malformed = false;
        EXPECT_FALSE(SingleInstanceGuard::decodeMessage(whole.left(cut), &malformed)) << cut;
        EXPECT_FALSE(malformed) << cut;
    }
    // Another protocol, another version number, and a right first line followed by 17 MiB without
    // an end. The last must be refused, or a sender could make the reader buffer without limit.
    for (const QByteArray& stranger : {QByteArray("GET / HTTP/1.1\r\n\r\n"), QByteArray("velmora-open/2\n\n"),
                                       QByteArray("velmora-open/1\n") + QByteArray(17 * 1024 * 1024, 'a')}) {
        malformed = false;
        EXPECT_FALSE(SingleInstanceGuard::decodeMessage(stranger, &malformed));
        EXPECT_TRUE(malformed);
    }
    // Lines that are no absolute file URL are passed over, the rest is kept.
    const QByteArray mixed = "velmora-open/1\nhttp://x/a.mp3\nfile:relative.flac\nfile:///ok.flac\n\n";
    EXPECT_EQ(SingleInstanceGuard::decodeMessage(mixed).value().files,
              (QList<QUrl>{QUrl::fromLocalFile("/ok.flac")}));
}

TEST(SingleInstanceGuardMessageTest, OnlyAPrintableTokenTravels) {
    struct Case {
        QString token;
        QString received;
    };
    // A refused token is dropped whole, not shortened: 1024 characters travel intact, 1025 arrive
    // as none.
    const Case cases[] = {
        {"desktop-startup_TIME42", "desktop-startup_TIME42"},
        {"", ""},
        // A line break would end the token line and smuggle in a file line.
        {"x\nfile:///etc/passwd", ""},
        {"two words", ""},
        {QString(1025, 'a'), ""},
        {QString(1024, 'a'), QString(1024, 'a')},
    };
    for (const Case& c : cases) {
        const auto message =
            SingleInstanceGuard::decodeMessage(SingleInstanceGuard::encodeMessage(someFiles(), c.token));
        ASSERT_TRUE(message) << c.token.toStdString();
        EXPECT_EQ(message->activationToken, c.received) << c.token.toStdString();
        EXPECT_EQ(message->files, someFiles()) << c.token.toStdString();
    }
    // A program of this version reads a message with a token line it has to refuse as having none.
    const auto forged =
        SingleInstanceGuard::decodeMessage("velmora-open/1\ntoken bad\ttoken\nfile:///a.flac\n\n");
    // The tab makes the token unacceptable, yet the message still counts and its file is kept.
    ASSERT_TRUE(forged);
    EXPECT_TRUE(forged->activationToken.isEmpty());
    EXPECT_EQ(forged->files, QList<QUrl>{QUrl::fromLocalFile("/a.flac")});
}
