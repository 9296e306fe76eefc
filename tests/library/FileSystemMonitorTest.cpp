/*
 * Runs a monitor on real folders under a temporary home and checks when its callback comes, which
 * folders it reports, and what happens at a stop, a restart or a watch limit. The fixture's
 * callback counts its calls and notes the time of the last one. Tests make a change on disk, turn
 * the Qt event loop with spin() or waitForCall(), and then read those counters. Where silence is
 * expected, a test spins for at least three seconds, so that a callback still pending would show
 * up.
 */
#include "library/FileSystemMonitor.h"

#include "support/InotifyWatchLimit.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <functional>
#include <optional>

namespace {

// Without a condition this runs for the full time. The condition is checked after each round of
// events, so even one that already holds costs one round. The short sleep keeps the loop from
// using a whole core while it waits.
void spin(int milliseconds, const std::function<bool()>& until = {}) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (until && until()) {
            return;
        }
        QThread::msleep(5);
    }
}

// The file is closed by the time this returns, so its create, write and close events are all
// queued by then. A failed assertion leaves only this helper, not the calling test.
void writeFile(const QString& path, int kilobytes = 64) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(kilobytes * 1024, 'x'));
}

class FileSystemMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = home_.workDir() + "/Music";
        ASSERT_TRUE(QDir().mkpath(root_));
        monitor_.onPathsChanged = [this] {
            ++calls_;
            lastCall_ = clock_.elapsed();
        };
        clock_.start();
    }
    // Waits for the next callback; false when none came within the time.
    bool waitForCall(int milliseconds = 6000) {
        // The count is taken on entry, so a callback that ran earlier does not satisfy the wait.
        // Call this straight after the change, before spinning long enough for the callback to
        // come.
        const int before = calls_;
        spin(milliseconds, [&] { return calls_ > before; });
        return calls_ > before;
    }

    // Members are destroyed in reverse order, so the temporary home outlives the monitor that
    // watches folders inside it.
    TempHome home_;
    QString root_;
    FileSystemMonitor monitor_;
    QElapsedTimer clock_;
    int calls_ = 0;
    qint64 lastCall_ = 0;
};

} // namespace

TEST_F(FileSystemMonitorTest, TenFilesOverFiveSecondsGiveOneCallbackAfterTheLast) {
    monitor_.startMonitoring({root_});
    ASSERT_TRUE(monitor_.isMonitoring());
    qint64 lastWrite = 0;
    // The writes are about 500 ms apart, well under the 1500 ms of quiet required below, so each
    // one has to push the callback back. A monitor that fired at a fixed time after the first
    // write would already have called by the check after the loop.
    for (int i = 0; i < 10; ++i) {
        writeFile(QStringLiteral("%1/track%2.flac").arg(root_).arg(i));
        lastWrite = clock_.elapsed();
        spin(500);
    }
    EXPECT_EQ(calls_, 0) << "no callback while the copy goes on";
    ASSERT_TRUE(waitForCall());
    const qint64 delay = lastCall_ - lastWrite;
    EXPECT_GE(delay, 1500);
    EXPECT_LE(delay, 4000);
    // The extra three seconds would reveal a second callback for the same copy.
    spin(3000);
    EXPECT_EQ(calls_, 1);
}

TEST_F(FileSystemMonitorTest, AFolderTimeChangeAloneGivesNoCallback) {
    const QString album = root_ + "/Album";
    ASSERT_TRUE(QDir().mkpath(album));
    monitor_.startMonitoring({root_});
    // Both calls raise attribute events on a folder, which isContentChange() turns down. The
    // second call also gives back the write permission that writeFile() needs to create a file in
    // the album below.
    ASSERT_TRUE(QFile::setPermissions(album, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(album, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    spin(3500);
    EXPECT_EQ(calls_, 0);

    // The same watch still sees a real change.
    writeFile(album + "/song.flac");
    EXPECT_TRUE(waitForCall());
}

TEST_F(FileSystemMonitorTest, AFileChangedInPlaceNamesItsFolder) {
    const QString album = root_ + "/Artist/Album";
    ASSERT_TRUE(QDir().mkpath(album));
    writeFile(album + "/song.flac");
    writeFile(root_ + "/loose.flac");
    // Both files exist before the watch starts, so creating them raises no event and only the
    // changes in place are left to report.
    monitor_.startMonitoring({root_});
    {
        // ReadWrite keeps the existing content, and the end of the block flushes and closes the
        // file before the wait begins.
        QFile file(album + "/song.flac");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(100);
        file.write("tag");
    }
    // An attribute change on a file counts, unlike one on a folder, and this is what puts root_
    // itself in the expected set.
    ASSERT_TRUE(QFile::setPermissions(root_ + "/loose.flac", QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(waitForCall());
    EXPECT_EQ(monitor_.takeChangedFileFolders(), (QSet<QString>{album, root_}));
    EXPECT_TRUE(monitor_.takeChangedFileFolders().isEmpty()) << "taken once";
}

TEST_F(FileSystemMonitorTest, FilesInNewSubdirectoriesAreSeen) {
    monitor_.startMonitoring({root_});
    // The inner folders can exist before a watch on their parent is in place, so their own create
    // events may never arrive. The write into CD1 is seen only if the monitor also looks below a
    // new folder.
    ASSERT_TRUE(QDir().mkpath(root_ + "/Artist/Album/CD1"));
    ASSERT_TRUE(waitForCall());
    writeFile(root_ + "/Artist/Album/CD1/01.flac");
    EXPECT_TRUE(waitForCall());

    // A folder moved in from outside the tree is watched under its new path.
    const QString outside = home_.workDir() + "/Downloads/Album";
    ASSERT_TRUE(QDir().mkpath(outside + "/Disc"));
    // The rename raises a move event for the top folder alone, so Disc has to be found by walking
    // the moved tree.
    ASSERT_TRUE(QDir().rename(outside, root_ + "/Moved"));
    ASSERT_TRUE(waitForCall());
    writeFile(root_ + "/Moved/Disc/02.flac");
    EXPECT_TRUE(waitForCall());
    EXPECT_EQ(calls_, 4);
}

TEST_F(FileSystemMonitorTest, StopCancelsThePendingCallback) {
    monitor_.startMonitoring({root_});
    writeFile(root_ + "/a.flac");
    // Half a second is shorter than the quiet period, so the callback is still pending when the
    // stop comes.
    spin(500);
    monitor_.stopMonitoring();
    EXPECT_TRUE(monitor_.monitoredPaths().isEmpty());
    writeFile(root_ + "/b.flac");
    spin(3500);
    EXPECT_EQ(calls_, 0);
}

TEST_F(FileSystemMonitorTest, StartingAgainReplacesTheWatch) {
    const QString other = home_.workDir() + "/Other";
    ASSERT_TRUE(QDir().mkpath(other));
    monitor_.startMonitoring({root_});
    monitor_.startMonitoring({other});
    EXPECT_EQ(monitor_.monitoredPaths(), QStringList{other});
    writeFile(root_ + "/old.flac");
    spin(3000);
    EXPECT_EQ(calls_, 0);
    writeFile(other + "/new.flac");
    EXPECT_TRUE(waitForCall());
}

TEST(FileSystemMonitorVolumesTest, NetworkFoldersAreLeftToPolling) {
    TempHome home;
    const QString local = home.workDir() + "/Local";
    const QString remote = home.workDir() + "/Remote";
    const QString unknown = home.workDir() + "/NotYet";
    QDir().mkpath(local);
    QDir().mkpath(remote);
    // True marks a network folder and is left out of the watch, while an unknown answer is treated
    // like a local folder. The unknown path does not exist on disk, yet it is still listed as
    // monitored.
    FileSystemMonitor monitor([&](const QString& path) -> std::optional<bool> {
        if (path == unknown) {
            return std::nullopt;
        }
        return path == remote;
    });
    monitor.startMonitoring({local, remote, unknown});
    EXPECT_EQ(monitor.monitoredPaths(), (QStringList{local, unknown}));

    monitor.startMonitoring({remote});
    EXPECT_TRUE(monitor.monitoredPaths().isEmpty());
    EXPECT_FALSE(monitor.isMonitoring());

    monitor.startMonitoring({});
    EXPECT_FALSE(monitor.isMonitoring());
}

TEST(FileSystemMonitorVolumesTest, ReachingTheWatchLimitIsSaidOnce) {
    TempHome home;
    const QString root = home.workDir() + "/Music";
    for (const char* sub : {"/A", "/B", "/C"}) {
        QDir().mkpath(root + sub);
    }
    // The second argument allows two watches, but the root and its three subfolders need four. The
    // new folder and the second start hit the limit again, and the count must still stay at one.
    FileSystemMonitor monitor({}, 2);
    int said = 0;
    monitor.onWatchLimitReached = [&] { ++said; };
    monitor.startMonitoring({root});
    QDir().mkpath(root + "/D");
    spin(500);
    monitor.startMonitoring({root});
    spin(200);
    EXPECT_TRUE(monitor.watchLimitReached());
    EXPECT_EQ(said, 1);
}

TEST_F(FileSystemMonitorTest, AWatchSetUpInTheBackgroundSeesChangesOnceItSaysSo) {
    for (int i = 0; i < 600; ++i) {
        // Albums are spread over 40 artists by remainder: 599 % 40 is 39, so the last one is
        // Artist 39/Album 599, the path written to below.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("%1/Artist %2/Album %3").arg(root_).arg(i % 40).arg(i)));
    }
    int ready = 0;
    monitor_.startMonitoringInBackground({root_}, [&] { ++ready; });
    // The monitor reports itself as running at once, but changes are only sure to be seen after
    // the ready callback, so the writes wait for it.
    EXPECT_TRUE(monitor_.isMonitoring());
    EXPECT_EQ(monitor_.monitoredPaths(), QStringList{root_});
    spin(5000, [&] { return ready > 0; });
    ASSERT_EQ(ready, 1);
    // The deepest folders of the first and the last tree walked.
    writeFile(root_ + "/Artist 0/Album 0/new.flac");
    EXPECT_TRUE(waitForCall());
    writeFile(root_ + "/Artist 39/Album 599/new.flac");
    EXPECT_TRUE(waitForCall());
}

TEST_F(FileSystemMonitorTest, AStopDuringTheBackgroundWalkEndsItQuietly) {
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("%1/%2").arg(root_).arg(i)));
    }
    int ready = 0;
    monitor_.startMonitoringInBackground({root_}, [&] { ++ready; });
    // No events are processed between the start and the stop, so the walk over 2000 folders is cut
    // short before this thread turns its loop.
    monitor_.stopMonitoring();
    EXPECT_FALSE(monitor_.isMonitoring());
    writeFile(root_ + "/1999/late.flac");
    spin(3000);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(calls_, 0);
}

TEST(FileSystemMonitorVolumesTest, RunningOutOfSystemWatchesIsLoggedOnceAndSaid) {
    TempHome home;
    const QString root = home.workDir() + "/Music";
    for (const char* sub : {"/A", "/B", "/C", "/D"}) {
        QDir().mkpath(root + sub);
    }
    // Three watches cover the root and two of its four subfolders, so the fourth request is
    // refused. A count of one refusal shows that the fifth folder was not tried.
    const InotifyWatchLimit kernelLimit(3);
    LogCapture log;
    FileSystemMonitor monitor;
    int said = 0;
    int ready = 0;
    monitor.onWatchLimitReached = [&] { ++said; };
    monitor.startMonitoringInBackground({root}, [&] { ++ready; });
    spin(3000, [&] { return ready > 0 && said > 0; });
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(monitor.watchLimitReached());
    EXPECT_TRUE(monitor.isMonitoring()) << "the folders watched before the limit stay watched";
    EXPECT_EQ(kernelLimit.refused(), 1u) << "the walk stops at the first refusal";
    EXPECT_EQ(log.linesWith(QStringLiteral("limit of inotify watches")).size(), 1);
}

TEST(FileSystemMonitorEventsTest, ContentAndFileTimeChangesCount) {
    struct Case {
        std::uint32_t mask;
        bool counts;
    };
    // The folder flag matters only for attribute changes: a deleted folder still counts. A queue
    // overflow counts because events were lost and anything may have changed.
    for (const Case& c :
         {Case{IN_CREATE, true}, Case{IN_DELETE | IN_ISDIR, true}, Case{IN_MOVED_FROM, true},
          Case{IN_MOVED_TO, true}, Case{IN_MODIFY, true}, Case{IN_DELETE_SELF, true},
          Case{IN_Q_OVERFLOW, true}, Case{IN_CLOSE_WRITE, true}, Case{IN_ATTRIB, true},
          Case{IN_ATTRIB | IN_ISDIR, false}, Case{IN_IGNORED, false}, Case{IN_CLOSE_NOWRITE, false}}) {
        EXPECT_EQ(FileSystemMonitor::isContentChange(c.mask), c.counts) << std::hex << c.mask;
    }
}
