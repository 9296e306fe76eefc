/*
 * One program plays two roles here. The parent test scans an album into a library, then for each
 * kill point starts its own executable again, filtered to the child test, with the library's path
 * in the environment. The child saves a new genre round after round, while the parent watches the
 * album folder for the chosen moment and stops it. The parent closes the library before the child
 * starts and reopens it after the stop, then runs the file check and compares rows with files.
 */
#include "metadata/TrackTagSaver.h"

#include "audio/tags/AudioFile.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "library/MediaScannerManager.h"
#include "support/LibraryFolderFixture.h"
#include "support/Polling.h"
#include "support/SpawnedProgram.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"
#include "support/TestScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

// A Genre save of a whole album killed at any moment: after the next start the library holds, for
// every track, exactly the genre its file holds, and no copy of an interrupted write is left. The
// saves run in a child copy of this program, killed with SIGKILL.
namespace {

// Carries the library's path to the child. When it is unset, as in a normal run of the whole
// program, the child test skips itself.
const char* const kChildVariable = "VELMORA_TAG_SAVE_KILL_CHILD";
constexpr int kTracks = 200;

QString albumFolder(const QString& music) {
    return music + "/Album";
}

TEST(TrackTagSaverKillChild, Run) {
    const QString library = QString::fromUtf8(qgetenv(kChildVariable));
    if (library.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of TrackTagSaverKillTest";
    }
    DatabaseManager db(library);
    // The ready file is made after the database object exists, so the parent begins to watch for
    // its kill point once the child has got past that step.
    QFile ready(library + ".ready");
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // The round number makes each genre differ from the one before, so a kill in a later round
    // still leaves old and new values that can be told apart.
    for (int round = 0; round < 1000; ++round) {
        TrackEditSnapshot snapshot;
        // Read anew each round, because the save before has changed the rows and files that a
        // snapshot describes.
        snapshot.tracks = TrackDAO(db).getAllTracks();
        ASSERT_EQ(snapshot.tracks.size(), kTracks);
        snapshot.fields = {TagField::genre};
        snapshot.texts = {{TagField::genre, QString("Round %1").arg(round)}};
        bool done = false;
        auto* saver = new TrackTagSaver(db, snapshot);
        QObject::connect(saver, &TrackTagSaver::finished, [&](bool complete) {
            EXPECT_TRUE(complete);
            done = true;
        });
        saver->start();
        ASSERT_TRUE(Polling::until([&] { return done; }, 120000));
    }
}

class TrackTagSaverKillTest : public ::testing::Test {
protected:
    // Events handled after one scan can ask for another, so waiting and event handling alternate,
    // three times over.
    void drain(MediaScannerManager& scanner) {
        for (int i = 0; i < 3; ++i) {
            scanner.waitForScans();
            QCoreApplication::processEvents();
        }
    }
    // The Hidden flag is needed because a copy whose name begins with a dot would otherwise not be
    // listed.
    QStringList leftovers() const {
        return QDir(albumFolder(music)).entryList({"*.velmora-*"}, QDir::Files | QDir::Hidden);
    }
    // A file renamed over another brings its own inode number, while writing in place keeps the
    // old one, so these numbers show which files were replaced. A file that cannot be examined is
    // left out.
    QHash<QString, ino_t> inodes() const {
        QHash<QString, ino_t> result;
        for (const QString& name : QDir(albumFolder(music)).entryList({"*.flac"}, QDir::Files)) {
            struct stat info {};
            const QString path = albumFolder(music) + '/' + name;
            if (::stat(QFile::encodeName(path).constData(), &info) == 0)
                result.insert(path, info.st_ino);
        }
        return result;
    }
    // Counts files, not saves: one replaced in two rounds counts once. A path absent from the new
    // list yields 0 and so counts as replaced.
    int replacedSince(const QHash<QString, ino_t>& before) const {
        const QHash<QString, ino_t> now = inodes();
        int replaced = 0;
        for (auto it = before.begin(); it != before.end(); ++it)
            replaced += now.value(it.key()) != it.value();
        return replaced;
    }

    // The order matters: members are initialised as declared, and the music path is built from the
    // home.
    TempHome home;
    TestLibrary library;
    QString music = home.workDir() + "/Music";
};

TEST_F(TrackTagSaverKillTest, AfterTheNextStartEveryRowHoldsItsFilesGenre) {
    for (int i = 1; i <= kTracks; ++i)
        ASSERT_TRUE(LibraryFolderFixture::put(
            QString("%1/%2.flac").arg(albumFolder(music)).arg(i, 3, 10, QChar('0'))));
    {
        // The scanner lives in this block alone, so it is gone before the library is closed for
        // the child.
        auto scanner = makeTestScanner(library, {});
        scanner->addLibraryPath(music, false);
        scanner->startScan();
        drain(*scanner);
    }
    ASSERT_EQ(library.scalar("SELECT count(*) FROM tracks"), QString::number(kTracks));
    LibraryFolderFixture::settleDates();

    struct KillPoint {
        const char* name;
        std::function<bool(const QHash<QString, ino_t>& before)> reached;
    };
    // With 200 tracks the second point is reached at 100 changed inodes and the third at 200.
    const KillPoint points[] = {
        {"a copy is being written", [&](const auto&) { return !leftovers().isEmpty(); }},
        {"half the files are replaced",
         [&](const auto& before) { return replacedSince(before) >= kTracks / 2; }},
        {"every file is replaced", [&](const auto& before) { return replacedSince(before) == kTracks; }},
    };
    // The points share one library and folder, so each starts from what the previous kill and file
    // check left behind.
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        library.close();
        // A ready file from the previous child would end the wait below at once.
        QFile::remove(library.path() + ".ready");
        // Taken before the child starts; otherwise files it replaced early would count as
        // untouched.
        const QHash<QString, ino_t> before = inodes();
        QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        environment << QString("%1=%2").arg(QLatin1String(kChildVariable), library.path());
        BackgroundProgram child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {"--gtest_filter=TrackTagSaverKillChild.Run"}, environment));
        ASSERT_TRUE(Polling::until([&] { return QFile::exists(library.path() + ".ready"); }, 30000, 1));
        ASSERT_TRUE(Polling::until([&] { return point.reached(before); }, 60000, 1));
        // A child that failed or finished its 1000 rounds would leave no interrupted save to test.
        ASSERT_TRUE(child.isRunning()) << "the child ended before it was killed";
        child.stop();

        // The next start: the check of every file's time and size, and the rescans it asks for.
        library.reopen();
        auto scanner = makeTestScanner(library, {});
        scanner->startFileCheck();
        drain(*scanner);
        const QList<Track> tracks = TrackDAO(library.db()).getAllTracks();
        ASSERT_EQ(tracks.size(), kTracks);
        // Stops the comparison at the fourth mismatch, so that one broken save does not print 200
        // failures.
        int differing = 0;
        for (const Track& track : tracks) {
            const auto file = AudioFile::open(track.filePath);
            ASSERT_TRUE(file) << file.errorMessage().toStdString();
            differing += (*file)->tags().genre != track.genreName;
            EXPECT_EQ((*file)->tags().genre, track.genreName) << track.filePath.toStdString();
            if (differing > 3)
                break;
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_EQ(library.scalar("SELECT count(*) FROM tracks WHERE date_modified = 0"), "0");
    }
}

} // namespace
