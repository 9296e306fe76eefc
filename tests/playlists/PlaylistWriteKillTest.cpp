/*
 * Starts this test program again as a child that writes playlists round after round, kills it
 * after a set delay, and compares each playlist's rows with its stored count. An environment
 * variable gives the child its write mode, database path and folder; without it the child test
 * skips itself. The two processes meet through marker files, one made when the child is ready and
 * one after each finished write. The library is kept between kills, so each child works on what
 * earlier ones left.
 */
#include "database/PlaylistDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "support/Polling.h"
#include "support/SpawnedProgram.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

// A playlist write killed at any moment leaves each playlist with all its entries or none, and its
// stored count equal to its rows. The writes run in a child copy of this program, killed with SIGKILL.
namespace {

// Parent and child both rely on it: the parent stores tracks with ids 1 to kTracks, and the child
// uses those same ids and paths.
constexpr int kTracks = 5000;
const char* const kChildVariable = "VELMORA_PLAYLIST_KILL_CHILD";

QString readyMarker(const QString& folder) {
    return folder + QStringLiteral("/ready");
}

// Written by the child after each finished write.
QString roundMarker(const QString& folder) {
    return folder + QStringLiteral("/round");
}

// Each line matches the file_path of a stored track, for example /music/7.flac for id 7, so an
// import can find all of them.
QByteArray playlistFile() {
    QByteArray text = "#EXTM3U\n";
    for (int i = 1; i <= kTracks; ++i) {
        text += "/music/" + QByteArray::number(i) + ".flac\n";
    }
    return text;
}

// The child's endless rounds of one kind of write, each waited for before the next.
void runWrites(const QString& mode, PlaylistManager& manager, UndoRedoManager& undo, DatabaseManager& db,
               const QString& folder) {
    QList<std::int64_t> ids;
    for (int i = 1; i <= kTracks; ++i) {
        ids << i;
    }
    const QByteArray list = playlistFile();
    // Names of this child's own: the playlists of the children killed before it are still there.
    const QString tag = QString::number(QCoreApplication::applicationPid());
    for (int round = 0; round < 1000; ++round) {
        bool done = false;
        if (mode == QLatin1String("import")) {
            const QString path = folder + QStringLiteral("/Import%1-%2.m3u8").arg(tag).arg(round);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size()) {
                return;
            }
            // Closing flushes the text to disk; the import opens the file by its path and could
            // otherwise read a shortened list.
            file.close();
            manager.importPlaylist(path, [&](const QString&) { done = true; });
        } else if (mode == QLatin1String("add")) {
            manager.createPlaylist(QStringLiteral("Add%1-%2").arg(tag).arg(round), false, std::nullopt,
                                   [&](const PlaylistResult<Playlist>& made) {
                                       // Adding needs the new id, so it starts from the creation's
                                       // callback. These are two separate writes: a kill between
                                       // them leaves an empty playlist with count 0, which the
                                       // test accepts.
                                       manager.addTracks(ids, made.value().id,
                                                         [&](const PlaylistResult<>&) { done = true; });
                                   });
        } else {
            // Delete the one big playlist, then undo (re-create it) and redo (delete it) in turn.
            if (round == 0) {
                // A child killed after a redo left no playlist: start from a new one.
                const DatabaseRows rows = db.query(QStringLiteral("SELECT id FROM playlists"));
                Playlist fresh;
                fresh.name = QStringLiteral("Big") + tag;
                const std::int64_t big = rows.isEmpty() ? PlaylistDAO(db).createPlaylistWithTracks(
                                                              fresh, QList<qint64>(ids.begin(), ids.end()))
                                                        : rows.first().value("id").integer().value_or(0);
                manager.deletePlaylistWithUndo(big);
                // The first undo below needs this entry on the stack, and it is pushed only once
                // the deletion is written.
                Polling::until([&] { return undo.undoStack().count() == 1; }, 30000);
            }
            // Round 0 undoes the deletion, round 1 repeats it, and so on, so the playlist exists
            // after even rounds and is gone after odd ones.
            if (round % 2 == 0) {
                undo.undoStack().undo();
            } else {
                undo.undoStack().redo();
            }
            done = true;
        }
        Polling::until([&] { return done; }, 60000);
        // Undo and redo only queue their writes and have no callback here, so the queue must drain
        // before the marker may claim a finished round.
        manager.playlistQueue().sync([] {});
        QFile marker(roundMarker(folder));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(QByteArray::number(round));
        }
    }
}

TEST(PlaylistWriteKillChild, Run) {
    const QStringList spec = QString::fromUtf8(qgetenv(kChildVariable)).split(QLatin1Char('\n'));
    // Mode, database path and folder, one per line. An unset variable splits into a single empty
    // string, so an ordinary run of the program ends here.
    if (spec.size() != 3) {
        GTEST_SKIP() << "runs only as the child of PlaylistWriteKillTest";
    }
    DatabaseManager db(spec[1]);
    UndoRedoManager undo;
    PlaylistManager manager(db, undo);
    QFile marker(readyMarker(spec[2]));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    runWrites(spec[0], manager, undo, db, spec[2]);
}

class PlaylistWriteKillTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.db().execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                "INSERT INTO tracks (id, title, title_sort, duration, file_path, file_size, date_added, "
                "date_modified)\n"
                "SELECT i, 't' || i, 't' || i, 1, '/music/' || i || '.flac', 1, 0, 0 FROM n")
                .arg(kTracks)));
        // Compared as text, since the parameter is a plain char pointer. Only this mode needs a
        // playlist beforehand, as its child begins by deleting one.
        if (QLatin1String(GetParam()) == QLatin1String("undo")) {
            QList<qint64> ids;
            for (int i = 1; i <= kTracks; ++i) {
                ids << i;
            }
            Playlist big;
            big.name = QStringLiteral("Big");
            ASSERT_GT(PlaylistDAO(lib.db()).createPlaylistWithTracks(big, ids), 0);
        }
    }

    // Starts the child, lets it write for `ms` after its first finished write, and kills it.
    void killAfter(int ms) {
        // The parent gives up its own connection while the child uses the database, and opens it
        // again after the kill to read what was left.
        lib.close();
        // Markers of the previous child would satisfy the waits below at once, before the new
        // child had written anything.
        QFile::remove(readyMarker(lib.dirPath()));
        QFile::remove(roundMarker(lib.dirPath()));
        QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        environment << QStringLiteral("%1=%2\n%3\n%4")
                           .arg(QLatin1String(kChildVariable), QLatin1String(GetParam()), lib.path(),
                                lib.dirPath());
        BackgroundProgram child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_filter=PlaylistWriteKillChild.Run")}, environment));
        ASSERT_TRUE(Polling::until([&] { return QFile::exists(readyMarker(lib.dirPath())); }, 30000, 2));
        ASSERT_TRUE(Polling::until([&] { return QFile::exists(roundMarker(lib.dirPath())); }, 60000, 2));
        // Counted from the first finished write, so start-up time does not eat into the delay and
        // at least one round is complete at the kill.
        QThread::msleep(static_cast<unsigned long>(ms));
        ASSERT_TRUE(child.isRunning()) << "the child ended before it was killed";
        child.stop();
        lib.reopen();
    }

    TestLibrary lib;
};

TEST_P(PlaylistWriteKillTest, EachPlaylistIsWholeOrAbsentWithItsCount) {
    int whole = 0;
    for (const int ms : {0, 30, 90, 200, 450}) {
        SCOPED_TRACE(ms);
        // A failed ASSERT inside killAfter returns only from that function; this wrapper ends the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(killAfter(ms));
        const DatabaseRows rows = lib.db().query(
            QStringLiteral("SELECT p.name, p.track_count, (SELECT COUNT(*) FROM playlist_tracks t "
                           "WHERE t.playlist_id = p.id) AS stored FROM playlists p"));
        for (const DatabaseRow& row : rows) {
            const QString name = row.value("name").text().value_or(QString());
            // The fallback of -1 is neither 0 nor kTracks, so an unreadable count fails the check
            // below.
            const std::int64_t stored = row.value("stored").integer().value_or(-1);
            EXPECT_EQ(row.value("track_count").integer(), stored) << name.toStdString();
            EXPECT_TRUE(stored == 0 || stored == kTracks) << name.toStdString() << ": " << stored;
            // Summed over all five kills, because a single kill in undo mode may rightly find no
            // playlist at all.
            whole += stored == kTracks ? 1 : 0;
        }
    }
    EXPECT_GT(whole, 0) << "the child never finished a write: the kills tested nothing";
}

// The same strings select the branch in runWrites, where whatever is not "import" or "add" runs
// the undo rounds.
INSTANTIATE_TEST_SUITE_P(Writes, PlaylistWriteKillTest, ::testing::Values("import", "add", "undo"));

} // namespace
