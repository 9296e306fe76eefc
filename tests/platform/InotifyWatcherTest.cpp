/*
 * Checks InotifyWatcher on real directories: which ones it watches, how it follows renames and
 * removals, and which folder it names for a changed file. The fixture makes the root folder, and
 * its callback gathers the masks and file folders of every batch. Each test calls start() itself,
 * most of them after building the starting tree, then changes the disk and runs the event loop
 * through waitFor() or settle(), since batches are delivered there.
 */
#include "platform/InotifyWatcher.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cstdio>
#include <functional>

namespace {

class InotifyWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = home_.workDir() + "/Music";
        ASSERT_TRUE(QDir().mkpath(root_));
    }
    // Runs the event loop until a batch holding `mask` for some event arrived, or the time is up.
    bool waitFor(std::uint32_t mask, int milliseconds = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (std::uint32_t seen : masks_) {
                if (seen & mask) {
                    // A match uses up everything gathered so far, so the next wait needs a new
                    // event. A wait that runs out of time leaves the masks in place.
                    masks_.clear();
                    return true;
                }
            }
            QThread::msleep(5);
        }
        return false;
    }
    // No event shares a bit with 0, so this never matches and runs the event loop for the full 300
    // ms.
    void settle() { waitFor(0, 300); }
    void write(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
    }

    TempHome home_;
    QString root_;
    std::vector<std::uint32_t> masks_;
    QSet<QString> fileFolders_;
    // Declared last, so that the lists its callback writes to exist before the watcher does and
    // outlive it.
    InotifyWatcher watcher_{[this](const InotifyWatcher::Batch& batch) {
        masks_.insert(masks_.end(), batch.masks.begin(), batch.masks.end());
        fileFolders_.unite(batch.fileFolders);
    }};
};

} // namespace

TEST_F(InotifyWatcherTest, WatchesEveryDirectoryButNotLinkedOnes) {
    QDir().mkpath(root_ + "/A/B/C");
    QDir().mkpath(root_ + "/.hidden");
    const QString elsewhere = home_.workDir() + "/Elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, root_ + "/Link"));
    // A root that does not exist neither makes start() fail nor adds a watch.
    ASSERT_TRUE(watcher_.start({root_, home_.workDir() + "/missing"}).ok());
    EXPECT_EQ(watcher_.watchCount(), 5u); // root, A, B, C, .hidden

    write(elsewhere + "/outside.flac");
    EXPECT_FALSE(waitFor(IN_CREATE, 800));
    // A file in the deepest folder is noticed, which shows that the silence before came from the
    // link not being followed and not from a watcher that had stopped working.
    write(root_ + "/A/B/C/inside.flac");
    EXPECT_TRUE(waitFor(IN_CREATE));
}

TEST_F(InotifyWatcherTest, ADirectoryRenamedInsideTheTreeIsFollowed) {
    QDir().mkpath(root_ + "/Old/Disc");
    ASSERT_TRUE(watcher_.start({root_}).ok());
    ASSERT_TRUE(QDir().rename(root_ + "/Old", root_ + "/New"));
    ASSERT_TRUE(waitFor(IN_MOVED_TO));
    // Still the root, the renamed folder and Disc: a rename neither loses nor doubles a watch.
    EXPECT_EQ(watcher_.watchCount(), 3u);

    // Subdirectories made under the new name are watched too: the old path is forgotten.
    ASSERT_TRUE(QDir().mkpath(root_ + "/New/Disc/Extra"));
    ASSERT_TRUE(waitFor(IN_CREATE));
    // Leaves time for the watch on the new folder to be added before counting: 3 + 1 = 4.
    settle();
    EXPECT_EQ(watcher_.watchCount(), 4u);
    write(root_ + "/New/Disc/Extra/01.flac");
    EXPECT_TRUE(waitFor(IN_CREATE));
}

TEST_F(InotifyWatcherTest, RemovedAndMovedOutDirectoriesGiveUpTheirWatches) {
    QDir().mkpath(root_ + "/Gone/Deep");
    QDir().mkpath(root_ + "/Leaving/Deep");
    ASSERT_TRUE(watcher_.start({root_}).ok());
    // The root, Gone, Leaving and a Deep in each of the two.
    ASSERT_EQ(watcher_.watchCount(), 5u);
    ASSERT_TRUE(QDir(root_ + "/Gone").removeRecursively());
    // The target lies outside the root, so the watcher sees the folder leave but gets no matching
    // arrival.
    ASSERT_TRUE(QDir().rename(root_ + "/Leaving", home_.workDir() + "/Left"));
    ASSERT_TRUE(waitFor(IN_MOVED_FROM));
    settle();
    EXPECT_EQ(watcher_.watchCount(), 1u);

    // An inotify watch belongs to the directory itself and not to its path, so one left on Deep
    // would still report this file from the new place.
    write(home_.workDir() + "/Left/Deep/after.flac");
    EXPECT_FALSE(waitFor(IN_CREATE, 800));
}

TEST_F(InotifyWatcherTest, StopEndsEveryWatch) {
    ASSERT_TRUE(watcher_.start({root_}).ok());
    watcher_.stop();
    EXPECT_EQ(watcher_.watchCount(), 0u);
    write(root_ + "/a.flac");
    EXPECT_FALSE(waitFor(IN_CREATE, 800));
}

TEST_F(InotifyWatcherTest, AFileChangedWithoutItsFolderChangingNamesItsFolder) {
    const QString album = root_ + "/Artist/Album";
    ASSERT_TRUE(QDir().mkpath(album));
    const QString song = album + "/song.flac";
    write(song);
    ASSERT_TRUE(watcher_.start({root_}).ok());
    // Events of the previous step are let through and cleared first, so the returned set holds
    // just the folders named because of this change. The changes are void functions, which the
    // ASSERT macros inside them need.
    const auto after = [&](const std::function<void()>& change) {
        settle();
        fileFolders_.clear();
        change();
        settle();
        return fileFolders_;
    };
    // Rewritten in place, as TagLib saves.
    EXPECT_EQ(after([&] {
                  QFile file(song);
                  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                  file.seek(0);
                  // The byte reaches the disk when the file object closes at the end of this
                  // function, before the second settle().
                  file.write("y");
              }),
              QSet<QString>{album});
    // A new copy renamed over the old one, as many editors save.
    EXPECT_EQ(after([&] {
                  // The temporary copy lies in the same album, so its own events name the same
                  // folder and the set still has one entry.
                  write(album + "/.song.flac.tmp");
                  ASSERT_EQ(::rename(QFile::encodeName(album + "/.song.flac.tmp").constData(),
                                     QFile::encodeName(song).constData()),
                            0);
              }),
              QSet<QString>{album});
    // Only the times or the permissions.
    EXPECT_EQ(after([&] { ASSERT_TRUE(QFile::setPermissions(song, QFile::ReadOwner | QFile::WriteOwner)); }),
              QSet<QString>{album});
    // A new folder is a change of its parent's entries, which the parent's own time shows.
    EXPECT_TRUE(after([&] { ASSERT_TRUE(QDir().mkpath(root_ + "/Other")); }).isEmpty());
}
