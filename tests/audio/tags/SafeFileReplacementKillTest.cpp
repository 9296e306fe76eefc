/*
 * One executable plays two parts. The parent test builds five tracks, then starts itself again
 * with a filter that picks the child test and hands it the folder in an environment variable. The
 * child creates a "ready" file and replaces covers in a loop; the parent waits for that file,
 * sleeps for the round's delay, kills the child and inspects the folder. The folder is not reset
 * between rounds, so each round starts from what the kills before it left.
 */
#include "audio/tags/AudioFile.h"
#include "library/FolderWalker.h"

#include "support/AudioFixtures.h"
#include "support/FixtureFiles.h"
#include "support/FlacStreamBytes.h"
#include "support/Polling.h"
#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// Covers embedded into an album killed at any moment: every track is either as it was or holds a
// whole new cover over its unchanged audio, and what a crash leaves behind is hidden from a scan.
// The writes run in a child copy of this program, killed with SIGKILL.
namespace {

// Both carries the folder and marks the child: in an ordinary run it is unset, and the child test
// skips itself.
const char* const kChildVariable = "VELMORA_COVER_KILL_CHILD";
// The leftover pattern ([1-5]) and the expected listing spell out five tracks, so they have to
// change together with this.
constexpr int kTracks = 5;

// 200004 bytes in one of two fills. Pictures are compared whole, so a cover cut short or mixed
// from two rounds matches neither.
QByteArray cover(char fill) { return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200000, fill); }

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pads to two digits, as the parent does when it makes the files: 1 gives 01.flac. Index i in the
// list is track i + 1.
QStringList tracksIn(const QString& folder) {
    QStringList files;
    for (int i = 1; i <= kTracks; ++i) {
        files << QString("%1/%2.flac").arg(folder).arg(i, 2, 10, QChar('0'));
    }
    return files;
}

TEST(SafeFileReplacementKillChild, Run) {
    const QString folder = QString::fromUtf8(qgetenv(kChildVariable));
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of SafeFileReplacementKillTest";
    }
    // Lies beside the album and not in it, so it does not turn up when the parent lists the
    // folder.
    QFile ready(folder + "/../ready");
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // Enough rounds to outlast the longest delay, 400 ms; the parent asserts that the child is
    // still running. The fill alternates, so each round writes other bytes than the one before.
    for (int round = 0; round < 100000; ++round) {
        for (const auto& failed : AudioFile::replaceFrontCover(tracksIn(folder), cover(round % 2 ? 'b' : 'a'))) {
            ASSERT_FALSE(failed) << failed->message.toStdString();
        }
    }
}

TEST(SafeFileReplacementKillTest, EveryTrackIsWhollyOldOrWhollyNewAndLeftoversAreHidden) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("album");
    ASSERT_TRUE(QDir().mkpath(folder));
    QList<QByteArray> audio;
    for (int i = 1; i <= kTracks; ++i) {
        AudioFixtures::Spec spec;
        spec.frames = 44100 * 8;
        spec.signal = AudioFixtures::Signal::Noise;
        spec.tags = {{"TITLE", QString("Track %1").arg(i)}};
        const QString file = makeFile(spec, folder, QString("%1").arg(i, 2, 10, QChar('0')));
        audio << FlacStreamBytes::audioFrames(contents(file));
        // An empty result would later equal the empty result of an unreadable track and hide the
        // damage.
        ASSERT_FALSE(audio.last().isEmpty());
    }
    // A dot, the track's name, ".velmora-" and exactly six letters or digits, as in
    // .03.flac.velmora-Ab3dE9.
    const QRegularExpression leftover(R"(^\.0[1-5]\.flac\.velmora-[A-Za-z0-9]{6}$)");
    int covered = 0;
    for (const int ms : {0, 5, 15, 30, 60, 100, 160, 250, 400}) {
        SCOPED_TRACE(ms);
        // A "ready" file from the last round would end the wait at once, before the new child has
        // started to write.
        QFile::remove(dir.filePath("ready"));
        QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        environment << QString("%1=%2").arg(QLatin1String(kChildVariable), folder);
        BackgroundProgram child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {"--gtest_filter=SafeFileReplacementKillChild.Run"}, environment));
        ASSERT_TRUE(Polling::until([&] { return QFile::exists(dir.filePath("ready")); }, 30000, 1));
        QThread::msleep(static_cast<unsigned long>(ms));
        ASSERT_TRUE(child.isRunning()) << "the child ended before it was killed";
        child.stop();

        const QStringList tracks = tracksIn(folder);
        for (int i = 0; i < kTracks; ++i) {
            SCOPED_TRACE(tracks[i].toStdString());
            EXPECT_EQ(FlacStreamBytes::audioFrames(contents(tracks[i])), audio[i]);
            const auto opened = AudioFile::open(tracks[i]);
            ASSERT_TRUE(opened);
            EXPECT_EQ((*opened)->tags().title, QString("Track %1").arg(i + 1));
            const QList<AttachedPicture> pictures = (*opened)->pictures();
            // No picture means the track still has its first state. Once a cover is in place,
            // later kills may leave the older or the newer one, so both fills are accepted.
            if (!pictures.isEmpty()) {
                EXPECT_EQ(pictures.size(), 1);
                EXPECT_TRUE(pictures[0].data == cover('a') || pictures[0].data == cover('b'));
                ++covered;
            }
        }
        // QDir::Hidden is needed to see the dot names of the copies a kill leaves behind.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_TRUE(tracks.contains(folder + '/' + name) || leftover.match(name).hasMatch()) << name.toStdString();
        }
        // A scan lists files as the folder walker does: the tracks and nothing else.
        QStringList listed;
        // A failed listing becomes an empty one and then fails the comparison below.
        for (const FolderWalker::Entry& entry : FolderWalker::list(folder).value_or(std::vector<FolderWalker::Entry>{})) {
            listed << entry.name;
        }
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"01.flac", "02.flac", "03.flac", "04.flac", "05.flac"}));
    }
    EXPECT_GT(covered, 0) << "no write ever finished: the kills tested nothing";
}

} // namespace
