#include "database/AlbumDAO.h"
#include "database/DatabaseManager.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "support/HeldWriteTransaction.h"
#include "support/TestLibrary.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

// The main thread reads on a read-only connection of its own: it sees the last commit at once while a
// long write transaction holds the database queue, and follows the file when it is replaced.
namespace {

struct MainThreadRead {
    const char* name;
    // What the read gives while the transaction is open, and after its commit.
    std::function<QString(DatabaseManager&)> read;
    QString during;
    QString after;
};

// Puts a copy of the library, changed by `sql`, in place of the file.
bool replaceWithChangedCopy(TestLibrary& lib, const QString& sql) {
    const QString copy = lib.dirPath() + QStringLiteral("/copy.sqlite");
    const QString fallback = lib.dirPath() + QStringLiteral("/fallback.sqlite");
    return lib.db().backupTo(copy) && !runSqlite3(copy, sql + QStringLiteral("; SELECT changes();")).isEmpty() &&
           lib.db().backupTo(fallback) && lib.db().replaceDatabaseFile(copy, fallback);
}

} // namespace

TEST(DatabaseManagerReadConnectionTest, MainThreadReadsSeeTheLastCommitWithoutWaitingForTheQueue) {
    TestLibrary lib;
    AudioMetadata track = TestLibrary::metadata("a", "Alpha");
    track.album = QStringLiteral("First");
    ASSERT_NE(lib.addTrack(track), 0);
    ASSERT_TRUE(lib.db().execute(QStringLiteral(
        "INSERT INTO playlists (name, date_created, date_modified) VALUES ('Committed', 1, 1)")));
    const QList<MainThreadRead> reads = {
        {"query",
         [](DatabaseManager& db) {
             return QString::number(db.query(QStringLiteral("SELECT * FROM playlists")).size());
         },
         "1", "2"},
        {"playlists",
         [](DatabaseManager& db) {
             QStringList names;
             for (const Playlist& p : PlaylistDAO(db).getAllPlaylists()) {
                 names << p.name;
             }
             return names.join(QLatin1Char(','));
         },
         "Committed", "Committed,Uncommitted"},
        {"tracks (row by row)",
         [](DatabaseManager& db) { return QString::number(TrackDAO(db).getAllTracks().size()); }, "1", "1"},
        {"track count", [](DatabaseManager& db) { return QString::number(TrackDAO(db).getTrackCount()); },
         "1", "1"},
        {"albums", [](DatabaseManager& db) { return QString::number(AlbumDAO(db).getAllAlbums().size()); },
         "1", "1"},
    };
    for (const MainThreadRead& r : reads) {
        HeldWriteTransaction held(lib.db());
        EXPECT_EQ(r.read(lib.db()), r.during) << r.name;
        ASSERT_TRUE(held.releaseAndCommit()) << r.name << ": the read waited for the queue";
        EXPECT_EQ(r.read(lib.db()), r.after) << r.name << ": a commit is seen by the next read";
        ASSERT_TRUE(lib.db().execute(QStringLiteral("DELETE FROM playlists WHERE name = 'Uncommitted'")));
    }
}

TEST(DatabaseManagerReadConnectionTest, AReplacedFileIsReadAfterwardsNotTheOldOne) {
    TestLibrary lib;
    ASSERT_NE(lib.addTrack("a", "Alpha"), 0);
    ASSERT_EQ(lib.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("1"));
    // The replacement: a copy of the library without its tracks, as a restored backup is.
    ASSERT_TRUE(replaceWithChangedCopy(lib, QStringLiteral("DELETE FROM tracks")));
    EXPECT_EQ(lib.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0"));
    EXPECT_EQ(TrackDAO(lib.db()).getTrackCount(), 0);
    // Writes and the main thread's reads meet in the new file.
    ASSERT_NE(lib.addTrack("b", "Beta"), 0);
    EXPECT_EQ(lib.scalar(QStringLiteral("SELECT title FROM tracks")), QStringLiteral("Beta"));
}

namespace {

// The playlist names in id order, read by forEachCommittedRow on a thread of its own, as an import's
// matching does; a nested read from inside the visit counts the tracks.
QString namesFromAnotherThread(DatabaseManager& db, bool nested = false) {
    QStringList names;
    std::thread reader([&] {
        (void)db.forEachCommittedRow(QStringLiteral("SELECT name FROM playlists ORDER BY id"), {},
                                     [&](const SqliteStatement& row) {
                                         names << row.textAt(0).value_or(QString());
                                         if (nested) {
                                             (void)db.forEachCommittedRow(
                                                 QStringLiteral("SELECT COUNT(*) FROM tracks"), {},
                                                 [&](const SqliteStatement& count) {
                                                     names << QString::number(count.integerColumn(0));
                                                     return true;
                                                 });
                                         }
                                         return true;
                                     });
    });
    reader.join();
    return names.join(QLatin1Char(','));
}

} // namespace

TEST(DatabaseManagerReadConnectionTest, AnotherThreadsCommittedReadsNeitherWaitForTheQueueNorReadAReplacedFile) {
    TestLibrary lib;
    ASSERT_NE(lib.addTrack("a", "Alpha"), 0);
    ASSERT_TRUE(lib.db().execute(QStringLiteral(
        "INSERT INTO playlists (name, date_created, date_modified) VALUES ('Committed', 1, 1)")));
    {
        HeldWriteTransaction held(lib.db());
        EXPECT_EQ(namesFromAnotherThread(lib.db()), QStringLiteral("Committed"));
        ASSERT_TRUE(held.releaseAndCommit()) << "the read waited for the queue";
    }
    EXPECT_EQ(namesFromAnotherThread(lib.db()), QStringLiteral("Committed,Uncommitted"));
    // A read asked from inside another's visit finds the connection busy and asks the queue.
    EXPECT_EQ(namesFromAnotherThread(lib.db(), true), QStringLiteral("Committed,1,Uncommitted,1"));

    ASSERT_TRUE(replaceWithChangedCopy(lib, QStringLiteral("DELETE FROM playlists")));
    EXPECT_EQ(namesFromAnotherThread(lib.db()), QString());
}

// An idle queue gives the main thread the same rows as its own connection, without its thread being
// woken; a transaction left open across queue blocks keeps the main thread's reads on the queue,
// where they see that work as before.
TEST(DatabaseManagerReadConnectionTest, AnIdleQueueIsNotAskedUnlessATransactionSpansItsBlocks) {
    TestLibrary lib;
    DatabaseManager& db = lib.db();
    std::mutex lock;
    QStringList onQueue;
    db.setStatementTrace([&](const QString& sql) {
        std::lock_guard guard(lock);
        onQueue << sql;
    });
    const QString count = QStringLiteral("SELECT COUNT(*) AS n FROM playlists");
    const auto playlists = [&] { return db.query(count).first().value(QStringLiteral("n")).integer(); };
    const auto askedQueue = [&] {
        std::lock_guard guard(lock);
        return onQueue.contains(count);
    };
    EXPECT_EQ(playlists(), 0);
    EXPECT_FALSE(askedQueue());

    db.dbQueue().sync([&] {
        ASSERT_EQ(db.beginTransaction(), 0);
        ASSERT_TRUE(db.executeOnQueue(QStringLiteral(
            "INSERT INTO playlists (name, date_created, date_modified) VALUES ('Open', 1, 1)")));
    });
    EXPECT_EQ(playlists(), 1);
    EXPECT_TRUE(askedQueue());

    db.dbQueue().sync([&] { ASSERT_EQ(db.commitTransaction(), 0); });
    {
        std::lock_guard guard(lock);
        onQueue.clear();
    }
    EXPECT_EQ(playlists(), 1);
    EXPECT_FALSE(askedQueue());
    db.setStatementTrace({});
}
