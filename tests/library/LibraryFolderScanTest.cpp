#include "library/LibraryFolderScan.h"

#include "library/ScannerEntityCache.h"
#include "shared/WorkerPool.h"
#include "support/LibraryFolderFixture.h"
#include "support/TestLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr int kKnown = 3000;
constexpr int kNewEvery = 16; // one new file among every 16 taken

QString knownPath(int i) {
    return QStringLiteral("/music/known/%1.flac").arg(i);
}

} // namespace

// The walk runs ahead of the writer by a few batches, and no further: with the database queue held,
// it stops; once the queue is free every batch is written exactly once, whole, in the order taken.
TEST(LibraryFolderScanTest, AWalkAheadOfAHeldWriterStopsAndThenLosesNoFile) {
    TestLibrary library;
    QTemporaryDir music;
    ASSERT_TRUE(library.db().execute(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, "
            "date_modified) SELECT 'k', 'k', 1, '/music/known/' || i || '.flac', 10, 1, 1000 FROM n"),
        {kKnown - 1}));
    QHash<QString, LibraryFileCheck::StoredFile> stored;
    for (int i = 0; i < kKnown; ++i) {
        stored.insert(knownPath(i), {QString(), 1000.0, 10});
    }
    QStringList taken;
    QStringList added;
    for (int i = 0; i < kKnown; ++i) {
        if (i % kNewEvery == 0) {
            added << music.filePath(QStringLiteral("new%1.flac").arg(i));
            ASSERT_TRUE(LibraryFolderFixture::put(added.last()));
            taken << added.last();
        }
        taken << knownPath(i);
    }

    std::mutex lock;
    std::condition_variable changed;
    std::int64_t progressed = 0;
    std::atomic<int> fullBatches{0};
    std::promise<void> release;
    library.db().dbQueue().async([held = release.get_future().share()] { held.wait(); });

    const double scanStart = 5000;
    TrackDAO trackDAO(library.db());
    WorkerPool readers(4);
    LibraryFolderScan::Context context{
        music.path(), QStringLiteral("music"), false, scanStart, &stored, {}, false, false};
    LibraryFolderScan scan(trackDAO, readers, context,
                           {[&](std::int64_t processed) {
                                std::lock_guard guard(lock);
                                progressed = processed;
                                changed.notify_all();
                            },
                            [&] { ++fullBatches; }});
    std::thread walk([&] {
        for (const QString& path : std::as_const(taken)) {
            scan.take(path, added.contains(path) ? 0 : 1000.0, 10);
        }
        scan.finish();
    });
    // Taken, sorted and read while the writer cannot write.
    const std::int64_t ahead = LibraryFolderScan::batchSize * LibraryFolderScan::batchesAhead;
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return progressed >= ahead; });
    }
    release.set_value();
    walk.join();

    EXPECT_FALSE(scan.writeError());
    EXPECT_EQ(scan.processed(), taken.size());
    EXPECT_EQ(scan.filesRead(), added.size());
    EXPECT_EQ(fullBatches.load(), taken.size() / LibraryFolderScan::batchSize);
    EXPECT_EQ(
        library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE last_scan_time = ?"), {scanStart}),
        QString::number(taken.size()));
    // New files are given ids in the order they were taken, across batches too.
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT group_concat(file_path, '|') FROM (SELECT file_path FROM "
                                            "tracks WHERE id > ? ORDER BY id)"),
                             {kKnown}),
              added.join(QLatin1Char('|')));
}

// A batch whose transaction is undone (as a full disk does at its commit) takes the album and artist
// it made with it: the next batch must not be handed their ids, or its files fail to store too.
TEST(LibraryFolderScanTest, AfterAnUndoneBatchTheNextOneStoresItsFilesUnderNamesMadeAgain) {
    TestLibrary library;
    QTemporaryDir music;
    const QString first = music.filePath(QStringLiteral("first.flac"));
    const QString undoing = music.filePath(QStringLiteral("undoing.flac"));
    const QString later = music.filePath(QStringLiteral("later.flac"));
    for (const QString& path : {first, undoing, later}) {
        ASSERT_TRUE(LibraryFolderFixture::put(path));
    }
    ASSERT_TRUE(library.db().execute(QStringLiteral(
        "CREATE TRIGGER undo_batch BEFORE INSERT ON tracks WHEN NEW.file_path LIKE '%/undoing.flac' "
        "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END")));
    const QHash<QString, LibraryFileCheck::StoredFile> stored;
    auto names = std::make_shared<ScannerEntityCache>();
    names->fill(library.db());
    TrackDAO trackDAO(library.db(), names);
    WorkerPool readers(2);
    int undone = 0;
    {
        LibraryFolderScan scan(trackDAO, readers,
                               {music.path(), QStringLiteral("music"), false, 5000, &stored, {}, false, false},
                               {{}, {}, [&] {
                                    ++undone;
                                    names->clear();
                                }});
        scan.take(first, 0);
        scan.take(undoing, 0);
        for (int i = 2; i < LibraryFolderScan::batchSize; ++i) {
            scan.take(music.filePath(QStringLiteral("notes%1.cue").arg(i)), 0); // no such sheet: counted only
        }
        scan.take(later, 0);
        scan.finish();
        EXPECT_TRUE(scan.writeError());
    }
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE file_path = ?"), {later}),
              QStringLiteral("1"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks t JOIN albums a ON a.id = t.album_id "
                                            "JOIN artists r ON r.id = a.artist_id WHERE t.file_path = ?"),
                             {later}),
              QStringLiteral("1"));
}
