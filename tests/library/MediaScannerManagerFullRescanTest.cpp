/*
 * Compares the rows of a small FLAC library before and after clearLibrary(), reading the database
 * directly with SQL. Each test scans once, notes the ids, changes files on disk, asks for the full
 * rescan and waits for it before it looks at any row. The first test also refers to those ids from
 * a playlist, the play history and a saved queue, then reopens the database and loads the queue
 * from the preferences file. The second covers tracks cut from one image by a cue sheet, and two
 * rescans requested back to back.
 */
#include "library/MediaScannerManager.h"

#include "playback/QueueManager.h"
#include "playback/QueueTrackLoader.h"
#include "shared/Preferences.h"
#include "support/LibraryFolderFixture.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"
#include "support/TestScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <taglib/flacfile.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <sys/stat.h>

// A full rescan reads every file again but leaves every file still at its path the track it was:
// the queue, the playlists and the history hold ids, and a restart after the rescan finds them all.
namespace {

using LibraryFolderFixture::fixtureFlac;

// Retitled as an editor that keeps the file's time does: only a rescan that reads every file sees it.
bool retitleKeepingTime(const QString& path, const QString& title) {
    // Both times are read before the save, because rewriting the tags moves the modification time.
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0) {
        return false;
    }
    {
        // The inner block closes the file before the times are put back, so nothing TagLib does on
        // closing can move them again.
        TagLib::FLAC::File file(QFile::encodeName(path).constData());
        if (!file.isValid() || !file.tag()) {
            return false;
        }
        file.tag()->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
        if (!file.save()) {
            return false;
        }
    }
    // utimensat takes the access time first and the modification time second, both to the
    // nanosecond, so even a precise comparison finds the old value.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Keeps the order of the list, so comparing two results checks the order of a queue as well as its
// members.
QList<std::int64_t> idsOf(const QList<Track>& tracks) {
    QList<std::int64_t> ids;
    for (const Track& track : tracks) {
        ids.append(track.id);
    }
    return ids;
}

class MediaScannerManagerFullRescanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtureFlac().isEmpty());
        music = home.workDir() + "/Music";
        // All four share one folder, and the first test expects a single album row from them after
        // the rescan.
        for (const char* name : {"a", "b", "c", "gone"}) {
            ASSERT_TRUE(LibraryFolderFixture::put(path(name)));
        }
    }

    QString path(const char* name) const { return music + "/Album/" + QLatin1String(name) + ".flac"; }
    // Text that is no number converts to 0, so the first test asserts that ids are above 0 before
    // relying on them.
    std::int64_t idOf(const char* name) {
        return library.scalar("SELECT id FROM tracks WHERE file_path = ?", {path(name)}).toLongLong();
    }
    // The loader captures the fixture and asks for library.db() at each call, so a queue made
    // after reopen() reads from the reopened database. The queue must not outlive the fixture or
    // the preferences.
    std::unique_ptr<QueueManager> makeQueue(Preferences& preferences) {
        return std::make_unique<QueueManager>(preferences, [this](const QList<std::int64_t>& ids) {
            return QueueTrackLoader::load(library.db(), ids);
        });
    }
    static void settle() {
        // Several passes, since handling one event may post another that only a later pass
        // delivers.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    TempHome home;
    TestLibrary library;
    QString music;
};

} // namespace

TEST_F(MediaScannerManagerFullRescanTest, FilesStillThereKeepTheirIdsAndTheQueueSurvivesARestart) {
    auto scanner = makeTestScanner(library, {});
    scanner->addLibraryPath(music, false);
    scanner->startScan();
    scanner->waitForScans();
    const std::int64_t a = idOf("a"), b = idOf("b"), c = idOf("c"), gone = idOf("gone");
    ASSERT_GT(a, 0);
    ASSERT_GT(gone, 0);
    DatabaseManager& db = library.db();
    db.execute("INSERT INTO playlists (id, name, date_created, date_modified) VALUES (3, 'Mix', 0, 0)");
    int position = 0;
    // The deleted file's track sits in the middle: c, gone and a take positions 0, 1 and 2, so its
    // removal must close a gap.
    for (std::int64_t id : {c, gone, a}) {
        db.execute(
            "INSERT INTO playlist_tracks (playlist_id, track_id, position, date_added) VALUES (3, ?, ?, 1)",
            {id, position++});
    }
    db.execute("INSERT INTO play_history (track_id, played_at, completed) VALUES (?, 100, 1)", {b});

    const QString preferencesFile = home.configHome() + "/preferences.json";
    {
        Preferences preferences(preferencesFile);
        auto queue = makeQueue(preferences);
        // Index 1 makes b the current track. The pending changes are saved before the block ends
        // both objects, so the later pair has to start from the file.
        queue->setQueue(QueueTrackLoader::load(db, {a, b, gone, c}), 1);
        queue->savePendingChanges();
    }

    ASSERT_TRUE(retitleKeepingTime(path("b"), "Retitled"));
    ASSERT_TRUE(QFile::remove(path("gone")));
    ASSERT_TRUE(LibraryFolderFixture::put(path("new")));
    // Despite its name this starts a full rescan by itself: no startScan() follows, and the rows
    // of files still present keep their ids.
    scanner->clearLibrary();
    scanner->waitForScans();
    settle();

    EXPECT_EQ((QList<std::int64_t>{idOf("a"), idOf("b"), idOf("c")}), (QList<std::int64_t>{a, b, c}));
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM tracks WHERE id = ?", {gone}), "0");
    // Strictly greater, so the id freed by the deleted file is not given to the new one, where an
    // old reference would point at the wrong track.
    EXPECT_GT(idOf("new"), gone) << "only a new file gets a new id";
    EXPECT_EQ(library.scalar("SELECT title FROM tracks WHERE id = ?", {b}), "Retitled")
        << "every file is read again, even one whose time did not change";
    // The inner select is sorted to feed group_concat by position. With gone dropped from position
    // 1, a moves from 2 to 1, giving c:0 and a:1.
    EXPECT_EQ(library.scalar("SELECT group_concat(track_id || ':' || position) FROM (SELECT * FROM "
                             "playlist_tracks WHERE playlist_id = 3 ORDER BY position)"),
              QString("%1:0,%2:1").arg(c).arg(a));
    EXPECT_EQ(library.scalar("SELECT group_concat(track_id) FROM play_history"), QString::number(b));
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM albums"), "1");

    // The scanner works on this database, so it has to end before the database is reopened.
    scanner.reset();
    library.reopen();
    Preferences preferences(preferencesFile);
    auto restarted = makeQueue(preferences);
    // The saved queue was a, b, gone, c. Only the deleted track drops out, and b stays current
    // with the title read by the rescan.
    EXPECT_EQ(idsOf(restarted->queue()), (QList<std::int64_t>{a, b, c}));
    ASSERT_TRUE(restarted->currentTrack());
    EXPECT_EQ(restarted->currentTrack()->id, b);
    EXPECT_EQ(restarted->currentTrack()->title, "Retitled");
}

TEST_F(MediaScannerManagerFullRescanTest, AFullRescanOfAnUnchangedLibraryChangesNoId) {
    const QString live = music + "/Live";
    ASSERT_TRUE(LibraryFolderFixture::put(live + "/image.flac"));
    // Only the second title varies. Cue times are minutes, seconds and frames at 75 frames a
    // second, so 00:00:05 starts the second track about 0.07 s in and even a very short image has
    // room for both.
    const auto writeSheet = [&](const char* second) {
        return LibraryFolderFixture::writeText(
            live + "/image.cue", QByteArray("PERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"image.flac\" WAVE\n"
                                            "TRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
                                            "TRACK 02 AUDIO\nTITLE \"") +
                                     second + "\"\nINDEX 01 00:00:05\n");
    };
    ASSERT_TRUE(writeSheet("Two"));
    auto scanner = makeTestScanner(library, {});
    scanner->addLibraryPath(music, false);
    scanner->startScan();
    scanner->waitForScans();
    const QString before = library.scalar("SELECT group_concat(id || '=' || file_path) FROM tracks");
    // Four files in Album plus two tracks from the sheet make 6: the image gets no row of its own
    // beside its tracks.
    ASSERT_EQ(library.scalar("SELECT COUNT(*) FROM tracks"), "6");
    ASSERT_TRUE(writeSheet("Encore"));
    // The second request comes without waiting for the first, and the outcome must be the same as
    // for one.
    scanner->clearLibrary();
    scanner->clearLibrary();
    scanner->waitForScans();
    EXPECT_EQ(library.scalar("SELECT group_concat(id || '=' || file_path) FROM tracks"), before);
    // A sheet's track is stored under the image's path plus a suffix such as #track02, which stays
    // the same when its title changes, so the row can keep its id.
    EXPECT_EQ(library.scalar("SELECT title FROM tracks WHERE file_path = ?", {live + "/image.flac#track02"}),
              "Encore")
        << "a sheet's tracks are read again too";
    // The 4 are the files in Album. The sheet's tracks carry the titles One and Encore, and a row
    // indexed twice or left out would change the count.
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Tone'"), "4")
        << "the search index is whole after the rescan";
    EXPECT_NE(library.scalar("SELECT last_scanned FROM library_paths"), "");
}
