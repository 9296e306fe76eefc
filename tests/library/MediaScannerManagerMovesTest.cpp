/*
 * Applies a table of folder moves to a small library and compares the paths stored in the database
 * with the audio files found on disk. Every case starts from scannedLibrary(), which empties the
 * tables, rebuilds the folders and scans them once. The move then happens with no scanner alive,
 * with one watching, or just before the whole library folder disappears. The follow-up scan is
 * started by the test or, in the watching case, awaited through the update counter that the
 * notification observer raises.
 */
#include "library/MediaScannerManager.h"

#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/LibraryFolderFixture.h"
#include "support/Polling.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

// Album folders moved into, out of and within a library folder, with the program closed (a new scanner
// scans at the next start) and while it runs (the file-system watch starts the scan): afterwards the
// library holds exactly the audio files on disk, and never fewer while the library folder is away.
namespace {

using LibraryFolderFixture::audioFilesBelow;
using LibraryFolderFixture::fixtureFlac;

// The action gets the library folder and a folder beside it that is not scanned. It returns false
// when the file system refuses, so a test stops there instead of comparing folders that did not
// change.
struct Move {
    const char* name;
    std::function<bool(const QString& music, const QString& outside)> act;
};

// Renaming does not create missing parent folders, so the target's parent is made first.
// QFile::rename refuses a target that already exists.
bool move(const QString& from, const QString& to) {
    return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::rename(from, to);
}

// Each case starts from the 10 files makeFolders() puts in the library. In the order listed, the
// moves leave 12, 13, 7, 8, 8, 10 and 10 files; the last two change paths only.
const Move kMoves[] = {
    {"album moved in", [](const QString& m, const QString& o) { return move(o + "/AlbumX", m + "/AlbumX"); }},
    {"nested albums moved in",
     [](const QString& m, const QString& o) { return move(o + "/Nested/Artist2", m + "/Rock/Artist2"); }},
    {"album deleted",
     [](const QString& m, const QString&) { return QDir(m + "/Album3").removeRecursively(); }},
    {"album moved out",
     [](const QString& m, const QString& o) { return move(m + "/Album2", o + "/Album2"); }},
    {"artist with nested albums deleted",
     [](const QString& m, const QString&) { return QDir(m + "/Rock/Artist").removeRecursively(); }},
    {"album renamed in place",
     [](const QString& m, const QString&) { return move(m + "/Album1", m + "/Album1 (2006)"); }},
    {"album moved to another folder of the library",
     [](const QString& m, const QString&) { return move(m + "/Album1", m + "/Rock/Album1"); }},
};

class MediaScannerManagerMovesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtureFlac().isEmpty());
        music = home.workDir() + QStringLiteral("/Music");
        outside = home.workDir() + QStringLiteral("/Outside");
        // Counts the updates of every scan, including the first one of each case, so whoever waits
        // for a new one must set the counter to zero first.
        NotificationCenter::defaultCenter().addObserver(&owner, Notifications::libraryDidUpdate,
                                                        [this](const Notification&) { ++updates; });
    }

    // The same folders afresh for every case, in an empty library.
    void makeFolders() {
        // The rows are deleted behind the scanner's back, so no scanner from an earlier case may
        // still be alive here. The tests ensure this by keeping each scanner inside one pass of
        // their loop.
        library.db().execute(QStringLiteral("DELETE FROM tracks"));
        library.db().execute(QStringLiteral("DELETE FROM library_paths"));
        // Clears the library, the outside folder and anything a case left beside them, so a rename
        // finds its target free.
        QDir(home.workDir()).removeRecursively();
        for (const char* file : {"/Album1/1.flac", "/Album1/2.flac", "/Album2/1.flac", "/Album2/2.flac",
                                 "/Album3/1.flac", "/Album3/2.flac", "/Album3/3.flac", "/Rock/solo.flac",
                                 "/Rock/Artist/AlbumA/1.flac", "/Rock/Artist/AlbumB/CD1/1.flac"}) {
            ASSERT_TRUE(LibraryFolderFixture::put(music + QString::fromUtf8(file)));
        }
        for (const char* file : {"/AlbumX/1.flac", "/AlbumX/2.flac", "/Nested/Artist2/AlbumY/CD1/1.flac",
                                 "/Nested/Artist2/AlbumY/CD2/1.flac", "/Nested/Artist2/AlbumZ/1.flac"}) {
            ASSERT_TRUE(LibraryFolderFixture::put(outside + QString::fromUtf8(file)));
        }
        // A move within one file system keeps the files' dates, so albums moved in later arrive
        // with the dates set here, not with fresh ones.
        LibraryFolderFixture::makeOld(outside);
    }

    std::unique_ptr<MediaScannerManager> makeScanner() {
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        // Without a scan at creation, a test can count on its own startScan() or on the watch for
        // the scan it checks.
        options.scanAtCreation = false;
        auto scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        scanner->addLibraryPath(music, false); // also starts the watch
        return scanner;
    }
    void scan(MediaScannerManager& scanner) {
        scanner.startScan();
        scanner.waitForScans();
        QCoreApplication::processEvents();
    }
    // Waits for the scan that the file-system watch starts.
    bool scanFromTheWatch(MediaScannerManager& scanner) {
        // An update left over from the first scan would end the wait at once. Resetting after the
        // move is fine, as the test runs no event loop between the move and this line.
        updates = 0;
        (void)Polling::until([&] { return updates > 0; }, 15000);
        // The first update ends the polling, but a move touches more than one folder and further
        // scans may still be running, so they finish before the rows are compared.
        scanner.waitForScans();
        QCoreApplication::processEvents();
        return updates > 0;
    }
    // The folders afresh, scanned once; the scanner goes on watching them.
    std::unique_ptr<MediaScannerManager> scannedLibrary() {
        // The folders must exist before the scanner is made, because adding the library path also
        // sets up the watch on them.
        makeFolders();
        auto scanner = makeScanner();
        scan(*scanner);
        // The expectation is not an ASSERT because that macro returns without a value, which a
        // function returning a scanner cannot do.
        EXPECT_EQ(tracks(), audioFilesBelow(music));
        LibraryFolderFixture::settleDates();
        return scanner;
    }
    // A set, since neither the rows nor the files on disk come in a defined order. A missing path
    // becomes an empty string, which matches no file and so fails the comparison.
    QSet<QString> tracks() {
        QSet<QString> paths;
        for (const DatabaseRow& row : library.db().query(QStringLiteral("SELECT file_path FROM tracks"))) {
            paths.insert(row.value(QStringLiteral("file_path")).text().value_or(QString()));
        }
        return paths;
    }

    TempHome home;
    TestLibrary library;
    QString music;
    QString outside;
    QObject owner;
    int updates = 0;
};

} // namespace

TEST_F(MediaScannerManagerMovesTest, MovesWhileClosedLeaveTheLibraryEqualToTheFiles) {
    for (const Move& m : kMoves) {
        SCOPED_TRACE(m.name);
        // Destroying the scanner at once leaves nobody watching during the move, so the next one
        // has only the stored rows to compare with the disk.
        scannedLibrary().reset(); // the program ends
        ASSERT_TRUE(m.act(music, outside));
        auto scanner = makeScanner();
        scan(*scanner);
        EXPECT_EQ(tracks(), audioFilesBelow(music));
    }
}

TEST_F(MediaScannerManagerMovesTest, MovesWhileRunningLeaveTheLibraryEqualToTheFiles) {
    for (const Move& m : kMoves) {
        SCOPED_TRACE(m.name);
        // Stays alive through the move so that its watch can notice it, and ends with this pass,
        // before the next case rebuilds the folders.
        auto scanner = scannedLibrary();
        ASSERT_TRUE(m.act(music, outside));
        EXPECT_TRUE(scanFromTheWatch(*scanner));
        EXPECT_EQ(tracks(), audioFilesBelow(music));
    }
}

TEST_F(MediaScannerManagerMovesTest, WithTheLibraryFolderAwayNothingIsRemovedUntilItReturns) {
    const QString away = home.workDir() + QStringLiteral("/Music.away");
    for (const Move& m : kMoves) {
        SCOPED_TRACE(m.name);
        auto scanner = scannedLibrary();
        const QSet<QString> before = tracks();
        // The move comes before the folder goes away, so it is still unscanned during the absence.
        // With Album3 deleted, all 10 rows must outlast both scans, though 3 of their files are
        // really gone, and only the last scan may bring them down to 7.
        ASSERT_TRUE(m.act(music, outside));
        // Gone as a whole (an unmounted disk), then emptied in place (its bare mount point).
        ASSERT_TRUE(QFile::rename(music, away));
        scan(*scanner);
        // Tests that the earlier paths are a subset of the present ones: none may be lost, while
        // equality with the disk is required only once the folder is back.
        EXPECT_TRUE(tracks().contains(before)) << "folder missing";
        ASSERT_TRUE(QDir().mkdir(music));
        scan(*scanner);
        EXPECT_TRUE(tracks().contains(before)) << "folder empty";
        ASSERT_TRUE(QDir(music).removeRecursively() && QFile::rename(away, music));
        scan(*scanner);
        EXPECT_EQ(tracks(), audioFilesBelow(music)) << "folder back";
    }
}
