/*
 * Runs a real scanner over temporary folder trees and a test database, then compares the rows,
 * progress texts, notification counts and folder states it leaves with what lies on disk. Most
 * tests build a scanner that does not start by itself, add a folder without scanning it, and drive
 * each scan by hand: start, wait for the worker, then run the event loop so that queued signals
 * arrive. A derived fixture lets the scanner start and watch its folders on its own. Tests that
 * change files between two scans first let the file dates settle, because a changed folder is
 * recognised by a modification time newer than the last scan.
 */
#include "library/MediaScannerManager.h"

#include "audio/decoders/AudioDecoder.h"
#include "library/OpenedFileCollector.h"
#include "library/SecurityBookmarkManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "support/AudioFixtures.h"
#include "support/CorpusFiles.h"
#include "support/InotifyWatchLimit.h"
#include "support/LibraryFolderFixture.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using LibraryFolderFixture::fixtureFlac;
using LibraryFolderFixture::settleDates;

// Returns void because the fatal ASSERT macros need it. A failed ASSERT therefore leaves this
// helper but not the test that called it, which goes on with the file missing.
void put(const QString& path, const QString& source = fixtureFlac()) {
    ASSERT_TRUE(LibraryFolderFixture::put(path, source)) << path.toStdString();
}

void writeText(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(LibraryFolderFixture::writeText(path, text));
}

// Each test keeps its scanner as a local variable, so the scanner is destroyed before the database
// and the temporary folders held here, which it uses by reference.
class MediaScannerManagerTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its source
    // file. The observer is added before a scanner exists and counts the library updates of
    // whichever scanner the test makes.
    void SetUp() override {
        ASSERT_FALSE(fixtureFlac().isEmpty());
        music = home.workDir() + QStringLiteral("/Music");
        QDir().mkpath(music);
        NotificationCenter::defaultCenter().addObserver(&owner, Notifications::libraryDidUpdate,
                                                        [this](const Notification&) { ++updates; });
    }

    // Without a classifier the scanner is told that each folder is local, so results do not depend
    // on the mounts of the machine. Creation starts no scan, which leaves the test free to add
    // folders and reset the counters first. The progress signal is bound to `owner`, so a text
    // emitted on another thread is queued and reaches `progress` when the event loop runs.
    std::unique_ptr<MediaScannerManager> makeScanner(MediaScannerManager::VolumeClassifier classifier = {},
                                                     SecurityBookmarkManager* bookmarks = nullptr) {
        MediaScannerManager::Options options;
        options.requestBackup = [this] { ++backups; };
        // An empty std::function converts to false, which is how the default argument selects the
        // local answer.
        options.volumeClassifier =
            classifier ? classifier : [](const QString&) { return std::optional<bool>(false); };
        options.bookmarks = bookmarks;
        options.scanAtCreation = false;
        auto scanner = std::make_unique<MediaScannerManager>(library.db(), options);
        QObject::connect(scanner.get(), &MediaScannerManager::scanProgressChanged, &owner,
                         [this](const QString& text) { progress.append(text); });
        return scanner;
    }

    // Several passes let events posted by the handlers of an earlier pass be delivered too. It
    // does not wait for work still running on another thread, so call waitForScans() first.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Resets the counters, so a test that scans twice sees the second scan's values and not a sum.
    // The order matters: waitForScans() ends the work, and settle() then delivers what that work
    // queued for this thread.
    void scan(MediaScannerManager& scanner) {
        progress.clear();
        updates = 0;
        backups = 0;
        scanner.startScan();
        scanner.waitForScans();
        settle();
    }
    // `where` is pasted into the statement, so it must be a complete SQL condition. The default,
    // 1, is true for each row and counts the whole table.
    QString count(const QString& where = QStringLiteral("1")) {
        return library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE ") + where);
    }
    // The path is bound and compared with =, so quotes, % and _ in names count as plain
    // characters. The answer is true for exactly one row; a path stored twice gives false as well.
    bool hasTrack(const QString& path) {
        return library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE file_path = ?"), {path}) ==
               QStringLiteral("1");
    }
    // Returns idle both for a folder that is idle and for one the scanner does not list, so an
    // idle result does not prove that the folder is known.
    LibraryPathStatus::ScanState stateOf(MediaScannerManager& scanner, const QString& path) {
        for (const LibraryPathStatus& status : scanner.pathStatuses()) {
            if (status.path == path) {
                return status.scanState;
            }
        }
        return LibraryPathStatus::ScanState::idle();
    }

    TempHome home;
    TestLibrary library;
    QString music;
    // Receiver for the signal connections and key for the notification observers. Its thread, the
    // test's own, is where queued signals are delivered.
    QObject owner;
    QStringList progress;
    // Atomic because the callbacks that count may run on a different thread from the one where the
    // test reads the totals.
    std::atomic<int> updates{0};
    std::atomic<int> backups{0};
};

using ScanState = LibraryPathStatus::ScanState;

// Runs the event loop, letting it wait as a program's does (work kept for the first idle runs then),
// until `done` holds; false after `ms`.
bool waitIdlyUntil(const std::function<bool()>& done, int ms = 15000) {
    // The condition is tested before the clock, so work that finishes during the last wait still
    // counts as done. The limit is checked between waits of about 20 ms and can be overrun by one
    // of them.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        // exec() blocks until events come, unlike processEvents(), which returns at once when
        // there are none. The single-shot timer ends the wait after 20 ms so that `done` is asked
        // again even if nothing else happens.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A scanner as the program makes it: it watches its folders and scans them by itself.
class StartedScannerTest : public MediaScannerManagerTest {
protected:
    // What the scans announced on the main queue is delivered here, not in a later test.
    void TearDown() override { settle(); }
    // The folder's row is inserted before the scanner is made, so the scanner finds it when it
    // opens the library. scanAtCreation keeps its default here, unlike in makeScanner(), and
    // neither progress nor backups are recorded.
    std::unique_ptr<MediaScannerManager> startScanner() {
        library.db().execute(QStringLiteral("INSERT INTO library_paths (path, date_added) VALUES (?, 1)"),
                             {music});
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        return std::make_unique<MediaScannerManager>(library.db(), options);
    }
};

} // namespace

TEST_F(StartedScannerTest, AnAlbumMadeWhileTheWatchesAreSetUpIsScanned) {
    for (const char* folder : {"/A", "/M", "/Z"}) {
        put(music + QLatin1String(folder) + QStringLiteral("/01.flac"));
    }
    // The walk takes the last folder first: while it watches Z, A is not watched yet and an album made
    // in it gives no event; only a scan after the walk finds it.
    std::atomic<bool> made{false};
    // The largest size_t value means no limit in practice; what the test needs is the callback for
    // each watched path. It has to exist before the scanner starts, or the walk could pass Z
    // unseen. `made` keeps the album from being created again if Z is watched a second time.
    const InotifyWatchLimit watches(static_cast<std::size_t>(-1), [&](const QString& path) {
        if (!made && path.endsWith(QStringLiteral("/Z"))) {
            made = LibraryFolderFixture::put(music + QStringLiteral("/A/New/02.flac"), fixtureFlac());
        }
    });
    auto scanner = startScanner();
    const QString late = music + QStringLiteral("/A/New/02.flac");
    // Waits for the row itself and not for a fixed time, since the scan that finds the album
    // starts on its own. The later waitForScans() lets that scan finish before the total is taken:
    // three first files and the late one make 4.
    EXPECT_TRUE(waitIdlyUntil([&] { return hasTrack(late); }));
    EXPECT_TRUE(made) << "made during the walk";
    scanner->waitForScans();
    EXPECT_EQ(count(), QStringLiteral("4"));
}

TEST_F(StartedScannerTest, FoldersLeftUnwatchedAtTheSystemsWatchLimitAreRescannedAtIntervals) {
    for (const char* folder : {"/A", "/B", "/C"}) {
        ASSERT_TRUE(QDir().mkpath(music + QLatin1String(folder)));
    }
    // Music and its three sub-folders need four watches, so a limit of two leaves some without
    // one. The classifier calls the folder local, so the timer awaited below comes from the
    // missing watches and not from a network volume.
    const InotifyWatchLimit watches(2);
    auto scanner = startScanner();
    ASSERT_TRUE(waitIdlyUntil([&] { return scanner->hasNetworkPollTimer(); }));
    EXPECT_DOUBLE_EQ(scanner->networkPollInterval(), 300.0);
    // Watching again, for a folder added, keeps the rescans.
    const QString more = home.workDir() + QStringLiteral("/More");
    ASSERT_TRUE(QDir().mkpath(more));
    scanner->addLibraryPath(more, false);
    settle();
    EXPECT_TRUE(scanner->hasNetworkPollTimer());
    scanner->waitForScans();
}

TEST_F(MediaScannerManagerTest, FirstScanStoresEveryFileInBatchesAndReportsProgress) {
    // i / 100 spreads the files over Album0 to Album11, the last with 99 files. SONG.FLAC below
    // brings the total to 1200, which also shows that the extension is matched without regard to
    // case.
    for (int i = 0; i < 1199; ++i) {
        put(music + QStringLiteral("/Album%1/t%2.flac").arg(i / 100).arg(i));
    }
    put(music + QStringLiteral("/SONG.FLAC"));
    writeText(music + QStringLiteral("/notes.txt"), "not audio");
    put(music + QStringLiteral("/.hidden.flac"));
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scan(*scanner);

    EXPECT_EQ(count(), QStringLiteral("1200"));
    EXPECT_TRUE(hasTrack(music + QStringLiteral("/SONG.FLAC")));
    EXPECT_FALSE(hasTrack(music + QStringLiteral("/.hidden.flac")));
    // The whole list is compared, so both the texts and their order are fixed: two opening lines,
    // one line per 50 files from 50 to 1200 (24 lines), three closing steps, and an empty text
    // that ends the display.
    QStringList expected = {QStringLiteral("Preparing scan..."), QStringLiteral("Scanning Music...")};
    for (int n = 50; n <= 1200; n += 50) {
        expected << QStringLiteral("Scanning Music: %1 files...").arg(n);
    }
    expected << QStringLiteral("Cleaning up removed files...") << QStringLiteral("Building search index...")
             << QStringLiteral("Updating library statistics...") << QString();
    EXPECT_EQ(progress, expected);
    EXPECT_FALSE(scanner->isScanningPublished());
    EXPECT_EQ(updates, 3) << "after 500 and 1000 files and at the end";
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(stateOf(*scanner, music), ScanState::complete(1200));
    EXPECT_NE(library.scalar(QStringLiteral("SELECT last_scanned FROM library_paths")), QString());
    // Both schema objects must be present once the scan has ended, and the search index must
    // already find all 1200 titles. The row count alone would not show it if the scan left either
    // of them out.
    EXPECT_EQ(library.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('tracks_ai', 'tracks_au')")),
              QStringLiteral("2"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Tone'")),
              QStringLiteral("1200"));
    // The files are copies of one fixture with the same tags, so they form a single album although
    // they lie in several folders.
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT track_count FROM albums")), QStringLiteral("1200"));
}

// One rule for every file, real-world ones of other programs included: what a decoder opens, the
// scan lists and the launch accepts; a file with an audio name that none opens is left out of the
// library and named in the scan's report.
TEST_F(MediaScannerManagerTest, TheScanListsWhatTheDecodersOpenAndNamesWhatNoneDoes) {
    VELMORA_REQUIRE_CORPUS();
    QStringList files;
    for (const QString& source : QDir(CorpusFiles::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(CorpusFiles::path(source));
        for (const QString& name : folder.entryList(QDir::Files)) {
            // Each source keeps a folder of its own, so files of the same name from two sources do
            // not overwrite each other.
            files << music + "/" + source + "/" + name;
            put(files.last(), folder.filePath(name));
        }
    }
    // Guards the loop below: with few files or none it would pass while checking next to nothing.
    ASSERT_GT(files.size(), 30);
    const auto module = AudioFixtures::makeTrackerModule(music, "tune");
    ASSERT_TRUE(module.has_value());
    files << *module;
    files << music + "/junk.flac";
    writeText(files.last(), "not audio at all");
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    LogCapture log;
    scan(*scanner);

    const QStringList launched = OpenedFileCollector::collect({QUrl::fromLocalFile(music)});
    int opened = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const auto decoder = AudioDecoder::open(path);
        opened += decoder ? 1 : 0;
        // Comparing the two as booleans tests both directions: a file that opens must have a row,
        // and one that does not open must have none. A refused file must also be named in exactly
        // one log line, neither silently dropped nor reported twice.
        EXPECT_EQ(hasTrack(path), bool(decoder)) << decoder.errorMessage().toStdString();
        if (decoder) {
            EXPECT_TRUE(launched.contains(path)) << "refused at the launch";
        } else {
            EXPECT_EQ(log.linesWith(QFileInfo(path).fileName()).size(), 1)
                << log.lines().join('\n').toStdString();
        }
    }
    // If no decoder opened anything, the comparison above would still hold for each file, so a
    // minimum of opened files is required.
    EXPECT_GT(opened, 25);
}

TEST_F(MediaScannerManagerTest, ASecondScanWithNothingChangedWritesAndAnnouncesNothing) {
    put(music + QStringLiteral("/a/1.flac"));
    put(music + QStringLiteral("/b/2.flac"));
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scan(*scanner);
    const QString stamps = library.scalar(QStringLiteral("SELECT group_concat(last_scan_time) FROM tracks"));
    const QString scanned = library.scalar(QStringLiteral("SELECT last_scanned FROM library_paths"));
    scan(*scanner);
    // The closing empty text still comes, but none of the working texts before it. A scan that
    // finds nothing to do also asks for no backup and leaves both kinds of time stamps as they
    // were.
    EXPECT_EQ(progress, QStringList{QString()});
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT group_concat(last_scan_time) FROM tracks")), stamps);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT last_scanned FROM library_paths")), scanned);
    EXPECT_EQ(stateOf(*scanner, music), ScanState::complete(2)) << "the count stays true";
}

// What the Library card shows of a folder: every scan shows work, and ends on what the library holds.
TEST_F(MediaScannerManagerTest, AFoldersStatusShowsEachScanAndEndsOnTheTrueCount) {
    for (int i = 0; i < 3; ++i) {
        put(music + QStringLiteral("/a/%1.flac").arg(i));
    }
    auto scanner = makeScanner();
    QList<ScanState> states;
    // The signal carries no state; the handler asks the scanner for the current one. An entry in
    // `states` is therefore the state at delivery, and neighbouring entries may be equal.
    QObject::connect(scanner.get(), &MediaScannerManager::pathStatusesChanged, &owner,
                     [&] { states.append(stateOf(*scanner, music)); });
    const auto run = [&](const std::function<void()>& start) {
        states.clear();
        start();
        scanner->waitForScans();
        settle();
        return states;
    };
    // The steps build on each other and must stay in this order: 3 files, still 3, one added makes
    // 4, one removed makes 3, and a full rescan finds the same 3. The first step leaves out the
    // second argument of addLibraryPath(), which makes adding the folder start a scan.
    const struct {
        const char* step;
        std::function<void()> change;
        std::function<void()> start;
        std::int64_t found;
    } steps[] = {
        {"added", [] {}, [&] { scanner->addLibraryPath(music); }, 3},
        {"nothing changed", [] {}, [&] { scanner->startScan(); }, 3},
        {"a file added", [&] { put(music + QStringLiteral("/a/new.flac")); }, [&] { scanner->startScan(); },
         4},
        {"a file removed", [&] { QFile::remove(music + QStringLiteral("/a/0.flac")); },
         [&] { scanner->startScan(); }, 3},
        {"full rescan", [] {}, [&] { scanner->clearLibrary(); }, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        // Without this pause a change could carry the same time as the previous scan, and the
        // folder would not count as newer.
        settleDates();
        step.change();
        const QList<ScanState> seen = run(step.start);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), ScanState::complete(step.found));
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const ScanState& s) {
            return s.kind == ScanState::Kind::scanning;
        })) << "the scan shows that it works";
        // A full rescan takes the tracks out of the library before storing them again. A count
        // read in between and shown as a finished result would tell the user that the folder is
        // empty.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), ScanState::complete(0)), 0) << "never a false 0";
    }
    EXPECT_EQ(count(), QStringLiteral("3"));
}

TEST_F(MediaScannerManagerTest, AddedModifiedAndRemovedFilesAreSeenByTheFolderRescan) {
    put(music + QStringLiteral("/A/keep.flac"));
    put(music + QStringLiteral("/B/change.flac"));
    put(music + QStringLiteral("/C/gone.flac"));
    put(music + QStringLiteral("/C/sub/deep.flac"));
    put(music + QStringLiteral("/D/untouched.flac"));
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scan(*scanner);
    ASSERT_EQ(count(), QStringLiteral("5"));
    const QString untouchedId = library.scalar(QStringLiteral("SELECT id FROM tracks WHERE file_path = ?"),
                                               {music + QStringLiteral("/D/untouched.flac")});
    settleDates();

    put(music + QStringLiteral("/A/new.flac"));
    // Replaced the way tag editors do: written beside, renamed over.
    put(music + QStringLiteral("/B/.tmp"), fixtureFlac(QStringLiteral("Retitled")));
    // QFile::rename() does not replace an existing file, so the old one has to go first. Both
    // operations change the date of folder B, which is what makes the scan look into it.
    QFile::remove(music + QStringLiteral("/B/change.flac"));
    QFile::rename(music + QStringLiteral("/B/.tmp"), music + QStringLiteral("/B/change.flac"));
    QFile::remove(music + QStringLiteral("/C/gone.flac"));
    scan(*scanner);

    EXPECT_TRUE(hasTrack(music + QStringLiteral("/A/new.flac")));
    EXPECT_TRUE(hasTrack(music + QStringLiteral("/A/keep.flac")));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT title FROM tracks WHERE file_path = ?"),
                             {music + QStringLiteral("/B/change.flac")}),
              QStringLiteral("Retitled"));
    EXPECT_FALSE(hasTrack(music + QStringLiteral("/C/gone.flac")));
    EXPECT_TRUE(hasTrack(music + QStringLiteral("/C/sub/deep.flac")))
        << "sub-folders are not the folder's clean-up";
    // An equal id shows that the row was left alone. Had it been deleted and inserted again, the
    // path would match but the id could differ.
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT id FROM tracks WHERE file_path = ?"),
                             {music + QStringLiteral("/D/untouched.flac")}),
              untouchedId);
    // The changes touch A, B and C, which gives the 3. D is unchanged and not counted, and neither
    // is C/sub, whose own entries stayed the same.
    EXPECT_TRUE(progress.contains(QStringLiteral("Found 3 changed folders in Music...")));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(backups, 1);
}

TEST_F(MediaScannerManagerTest, ACueAlbumGivesSubTracksThatSurviveARescan) {
    const QString album = music + QStringLiteral("/Live");
    put(album + QStringLiteral("/image.flac"));
    // The last part of a cue time counts frames, 75 to the second, so 00:00:05 puts the second
    // track 5/75 s, about 0.07 s, into the file. Even a very short image has room for both tracks.
    writeText(album + QStringLiteral("/image.cue"),
              "PERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"image.flac\" WAVE\n"
              "TRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
              "TRACK 02 AUDIO\nTITLE \"Two\"\nINDEX 01 00:00:05\n");
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scan(*scanner);
    EXPECT_TRUE(hasTrack(album + QStringLiteral("/image.flac#track01")));
    EXPECT_TRUE(hasTrack(album + QStringLiteral("/image.flac#track02")));
    EXPECT_FALSE(hasTrack(album + QStringLiteral("/image.flac")))
        << "the covered file has no track of its own";
    // The count is of tracks and not of files: one audio file on disk gives 2.
    EXPECT_EQ(stateOf(*scanner, music), ScanState::complete(2));
    settleDates();
    // The new file changes the folder's date, so the folder is read again and cleaned up. A path
    // ending in #track01 names no file on disk, and a clean-up that merely looked for such a file
    // would delete both sub-tracks.
    put(album + QStringLiteral("/bonus.flac"));
    scan(*scanner);
    EXPECT_TRUE(hasTrack(album + QStringLiteral("/image.flac#track01")));
    EXPECT_TRUE(hasTrack(album + QStringLiteral("/image.flac#track02")));
    EXPECT_TRUE(hasTrack(album + QStringLiteral("/bonus.flac")));
}

TEST_F(MediaScannerManagerTest, CleanUpOfAChangedFolderMatchesItsPathExactly) {
    // Each pair differs only in case or in a character that LIKE treats as a pattern.
    const QStringList changedFolders = {QStringLiteral("Rock"), QStringLiteral("a_b"), QStringLiteral("100%"),
                                        QStringLiteral("back\\slash")};
    const QStringList lookAlikes = {QStringLiteral("rock"), QStringLiteral("axb"), QStringLiteral("100x"),
                                    QStringLiteral("backxslash")};
    // In a LIKE pattern _ stands for any one character and % for any run, and SQLite ignores ASCII
    // case there: a_b would match axb, 100% would match 100x, and Rock would match rock. Both
    // files of a pair have the same name, so the folder part alone tells them apart.
    for (int i = 0; i < changedFolders.size(); ++i) {
        put(music + QLatin1Char('/') + changedFolders[i] + QStringLiteral("/gone.flac"));
        put(music + QLatin1Char('/') + lookAlikes[i] + QStringLiteral("/gone.flac"));
    }
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scan(*scanner);
    ASSERT_EQ(count(), QStringLiteral("8"));
    settleDates();
    // Removing a file changes the date of its own folder and not of the look-alike. The look-alike
    // is therefore not read again, and a row deleted there by mistake would stay missing and be
    // noticed.
    for (const QString& folder : changedFolders) {
        QFile::remove(music + QLatin1Char('/') + folder + QStringLiteral("/gone.flac"));
    }
    scan(*scanner);
    for (int i = 0; i < changedFolders.size(); ++i) {
        EXPECT_FALSE(hasTrack(music + QLatin1Char('/') + changedFolders[i] + QStringLiteral("/gone.flac")))
            << changedFolders[i].toStdString();
        EXPECT_TRUE(hasTrack(music + QLatin1Char('/') + lookAlikes[i] + QStringLiteral("/gone.flac")))
            << lookAlikes[i].toStdString();
    }
}

TEST_F(MediaScannerManagerTest, RemovingAFolderRemovesExactlyItsOwnTracks) {
    // `gone` and `kept` are stored before the removal. Together they say which rows must vanish
    // with the folder `removed` and which must outlive it.
    struct Case {
        const char* removed;
        QStringList others; // further library folders that stay
        QStringList gone;
        QStringList kept;
    };
    // The kept paths stand for different mistakes: another case, a shared prefix without a slash
    // (Rockabilly), and pattern characters. In the last two cases folders are nested. Removing All
    // spares the tracks of Nested, which is a library folder itself, and removing Inner deletes
    // nothing because Outer still covers it.
    const Case cases[] = {
        {"/m/Rock",
         {},
         {"/m/Rock/a.flac", "/m/Rock/x/b.flac", "/m/Rock/c.flac#track01"},
         {"/m/rock/a.flac", "/m/Rockabilly/a.flac"}},
        {"/m/a_b", {}, {"/m/a_b/a.flac"}, {"/m/axb/a.flac"}},
        {"/m/100%", {}, {"/m/100%/a.flac"}, {"/m/100x/a.flac", "/m/1000/a.flac"}},
        {"/m/back\\slash", {}, {"/m/back\\slash/a.flac"}, {"/m/backxslash/a.flac"}},
        {"/m/All", {"/m/All/Nested"}, {"/m/All/a.flac"}, {"/m/All/Nested/b.flac"}},
        {"/m/Outer/Inner", {"/m/Outer"}, {}, {"/m/Outer/Inner/a.flac"}},
    };
    auto scanner = makeScanner();
    for (const Case& c : cases) {
        // One scanner serves all cases, so the tables are emptied before each. The rows go in
        // directly through the DAO; no audio files are made for these paths and no scan runs.
        library.db().execute(QStringLiteral("DELETE FROM tracks"));
        library.db().execute(QStringLiteral("DELETE FROM library_paths"));
        TrackDAO dao(library.db());
        for (const QStringList* list : {&c.gone, &c.kept}) {
            for (const QString& path : *list) {
                AudioMetadata metadata = TestLibrary::metadata(QStringLiteral("x"), QStringLiteral("t"));
                metadata.filePath = path;
                ASSERT_TRUE(dao.insertTrack(metadata));
            }
        }
        for (const QString& other : c.others) {
            scanner->addLibraryPath(other, false);
        }
        scanner->addLibraryPath(QString::fromUtf8(c.removed), false);
        scanner->removeLibraryPath(QString::fromUtf8(c.removed));
        for (const QString& path : c.gone) {
            EXPECT_FALSE(hasTrack(path)) << c.removed << ": " << path.toStdString();
        }
        for (const QString& path : c.kept) {
            EXPECT_TRUE(hasTrack(path)) << c.removed << ": " << path.toStdString();
        }
        EXPECT_EQ(scanner->getLibraryPaths(), c.others) << c.removed;
    }
}

TEST_F(MediaScannerManagerTest, FolderListKeepsTheFirstAdditionAndNewestComesFirst) {
    auto scanner = makeScanner();
    EXPECT_TRUE(scanner->isLibraryEmpty());
    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, Notifications::libraryPathsChanged,
                                                    [&](const Notification&) { ++changes; });
    scanner->addLibraryPath(home.workDir() + QStringLiteral("/one"), false);
    const QString added = library.scalar(QStringLiteral("SELECT date_added FROM library_paths"));
    // Gives the second folder a later date than the first, so newest-first has one right answer,
    // and a date overwritten by adding "one" again would show up as different from `added`.
    settleDates();
    scanner->addLibraryPath(home.workDir() + QStringLiteral("/two/"), false);
    scanner->addLibraryPath(home.workDir() + QStringLiteral("/one"), false);
    // Adding a known folder again still announces a change, hence 3, although the list keeps two
    // entries. The stored path of "two" has lost its trailing slash.
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(scanner->isLibraryEmpty());
    EXPECT_EQ(scanner->getLibraryPaths(), (QStringList{home.workDir() + QStringLiteral("/two"),
                                                       home.workDir() + QStringLiteral("/one")}));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT date_added FROM library_paths WHERE path = ?"),
                             {home.workDir() + QStringLiteral("/one")}),
              added);
}

TEST_F(MediaScannerManagerTest, AMissingOrEmptiedFolderKeepsItsTracks) {
    const QString other = home.workDir() + QStringLiteral("/Other");
    put(music + QStringLiteral("/a/1.flac"));
    put(music + QStringLiteral("/2.flac"));
    put(other + QStringLiteral("/3.flac"));
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scanner->addLibraryPath(other, false);
    scan(*scanner);
    ASSERT_EQ(count(), QStringLiteral("3"));
    settleDates();

    // Emptied in place, as an unmounted volume's mount point looks, while another folder changes.
    QDir(music).removeRecursively();
    // The folder exists again but is empty, so a test for existence alone would take the two
    // missing files for deleted ones.
    QDir().mkpath(music);
    put(other + QStringLiteral("/4.flac"));
    scan(*scanner);
    // Two kept rows of Music and two files in Other make 4. The unavailable folder does not stop
    // the scan of the other one.
    EXPECT_EQ(count(), QStringLiteral("4"));
    EXPECT_EQ(stateOf(*scanner, music), ScanState::unavailable());

    QDir(music).removeRecursively();
    scan(*scanner);
    EXPECT_EQ(count(), QStringLiteral("4"));
    EXPECT_EQ(stateOf(*scanner, music), ScanState::unavailable());
}

TEST_F(MediaScannerManagerTest, AnUnmountedVolumeDeletesNothing) {
    const QString volume = home.workDir() + QStringLiteral("/volume");
    put(volume + QStringLiteral("/album/1.flac"));
    put(volume + QStringLiteral("/2.flac"));
    // The bind mount lays `volume` over the empty Music folder, so both files vanish from Music at
    // the unmount although nothing was deleted. Mounting needs rights that an ordinary user often
    // lacks, so a refusal skips the test.
    if (::mount(QFile::encodeName(volume).constData(), QFile::encodeName(music).constData(), nullptr, MS_BIND,
                nullptr) != 0) {
        GTEST_SKIP() << "bind mounts are not allowed here";
    }
    Preferences preferences(home.configHome() + QStringLiteral("/prefs.json"));
    SecurityBookmarkManager bookmarks(preferences, home.dataHome() + QStringLiteral("/FolderBookmarks.json"));
    // Recorded while the volume is mounted, so the bookmark is taken from the mounted folder and
    // not from the bare mount point beneath it.
    ASSERT_TRUE(bookmarks.recordBookmark(music));
    auto scanner = makeScanner({}, &bookmarks);
    scanner->addLibraryPath(music, false);
    scan(*scanner);
    ASSERT_EQ(count(), QStringLiteral("2"));
    ASSERT_EQ(::umount(QFile::encodeName(music).constData()), 0);
    settleDates();
    // The marker gives the mount point a new date and also makes it non-empty, so this differs
    // from the emptied folder of the previous test.
    writeText(music + QStringLiteral("/.mountpoint-marker"), ""); // the mount point itself changes
    scan(*scanner);
    EXPECT_EQ(count(), QStringLiteral("2"));
    EXPECT_EQ(stateOf(*scanner, music), ScanState::unavailable());
}

TEST_F(MediaScannerManagerTest, ClearingTheLibraryDuringAScanEndsWithEveryFileStoredOnce) {
    for (int i = 0; i < 600; ++i) {
        put(music + QStringLiteral("/d%1/%2.flac").arg(i / 50).arg(i));
    }
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    // There is deliberately no wait between the two calls, so the clearing can meet a scan that
    // has begun. Whatever the first scan has stored by then, the final state must be that of one
    // complete scan.
    scanner->startScan();
    scanner->clearLibrary();
    scanner->waitForScans();
    settle();
    EXPECT_EQ(count(), QStringLiteral("600"));
    // Total and distinct paths are both 600, so no file was stored by both scans. The time stamp
    // checked next shows that the folder's scan ran to its end.
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(DISTINCT file_path) FROM tracks")),
              QStringLiteral("600"));
    EXPECT_NE(library.scalar(QStringLiteral("SELECT last_scanned FROM library_paths")), QString());
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM albums")), QStringLiteral("1"));
}

TEST_F(MediaScannerManagerTest, AFullRescanKeepsTheUsersDataByPathAndLosesOnlyADeletedFilesOwn) {
    for (const char* name : {"a", "b", "c"}) {
        put(music + QStringLiteral("/%1.flac").arg(QLatin1String(name)));
    }
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    scan(*scanner);
    ASSERT_EQ(count(), QStringLiteral("3"));
    DatabaseManager& db = library.db();
    // Looks the id up by path, because a full rescan may give a file a new one. The ids taken now
    // serve to attach the user's data; the later checks ask again.
    const auto idOf = [&](const char* name) {
        return library.scalar(QStringLiteral("SELECT id FROM tracks WHERE file_path = ?"),
                              {music + QStringLiteral("/%1.flac").arg(QLatin1String(name))});
    };
    const QString a = idOf("a"), b = idOf("b"), c = idOf("c");
    db.execute(QStringLiteral("UPDATE tracks SET rating = 4, is_favorite = 1, play_count = 7, last_played = 123.5, "
                              "date_added = 42 WHERE id = ?"), {a.toLongLong()});
    db.execute(QStringLiteral("UPDATE tracks SET rating = 2, play_count = 1 WHERE id = ?"), {b.toLongLong()});
    db.execute(QStringLiteral("INSERT INTO playlists (id, name, date_created, date_modified) VALUES (9, 'Mix', 0, 0)"));
    int position = 0;
    // The positions become c = 0, b = 1, a = 2, the reverse of the names, so a playlist rebuilt in
    // file order would be noticed.
    for (const QString& id : {c, b, a}) { // an order of the user's own
        db.execute(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position, date_added) "
                                  "VALUES (9, ?, ?, 5)"), {id.toLongLong(), position++});
    }
    // Two plays of a and one of b. After b is deleted, the two of a must remain and be tied to its
    // current id, so both counts below are 2.
    for (const QString& id : {a, a, b}) {
        db.execute(QStringLiteral("INSERT INTO play_history (track_id, played_at, completed) VALUES (?, 100, 1)"),
                   {id.toLongLong()});
    }
    // Deleted before the rescan, so b is the one file whose data has no path left to return to.
    QFile::remove(music + QStringLiteral("/b.flac"));

    scanner->clearLibrary();
    scanner->waitForScans();
    settle();
    ASSERT_EQ(count(), QStringLiteral("2"));
    const QString newA = idOf("a"), newC = idOf("c");
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT rating || ',' || is_favorite || ',' || play_count || ',' || "
                                            "last_played || ',' || date_added FROM tracks WHERE id = ?"),
                             {newA.toLongLong()}),
              QStringLiteral("4,1,7,123.5,42.0"));
    // The inner query sorts by position before the ids are joined, so the text shows the
    // playlist's order. With b gone, c and a remain and the positions close up from 0,2 to 0,1.
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT group_concat(track_id) FROM (SELECT track_id FROM "
                                            "playlist_tracks WHERE playlist_id = 9 ORDER BY position)")),
              newC + QStringLiteral(",") + newA);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT group_concat(position) FROM (SELECT position FROM "
                                            "playlist_tracks ORDER BY position)")),
              QStringLiteral("0,1"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM play_history WHERE track_id = ?"),
                             {newA.toLongLong()}),
              QStringLiteral("2"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM play_history")), QStringLiteral("2"));
    // The restore must leave no temporary tables whose names begin with kept_ behind on this
    // connection.
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE name LIKE 'kept_%'")),
              QStringLiteral("0"));
    EXPECT_GE(updates, 1); // the pages hear of the restored data
}

TEST_F(MediaScannerManagerTest, AnotherThreadsFailingTransactionsNeverUndoScannedBatches) {
    for (int i = 0; i < 700; ++i) {
        put(music + QStringLiteral("/d%1/%2.flac").arg(i / 100).arg(i));
    }
    auto scanner = makeScanner();
    scanner->addLibraryPath(music, false);
    std::atomic<bool> done{false};
    // Each round makes a real write that changes no value and then reports failure, which rolls
    // the transaction back. If the scan's inserts could slip into that transaction, they would be
    // undone with it and the count of 700 would fall short. The short sleep leaves the scan room
    // to work between rounds.
    std::thread other([&] {
        while (!done) {
            (void)library.db().performTransaction([](DatabaseManager::TransactionContext& db) {
                (void)db.execute(QStringLiteral("UPDATE library_paths SET date_added = date_added"));
                return Status::failure(QStringLiteral("the other work gives up"));
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    scan(*scanner);
    // The flag must be set before join(), or the loop in the other thread would not end.
    done = true;
    other.join();
    EXPECT_EQ(count(), QStringLiteral("700"));
    EXPECT_EQ(count(QStringLiteral("last_scan_time IS NULL")), QStringLiteral("0"));
}

TEST_F(MediaScannerManagerTest, NetworkFoldersArePolledAndReportEveryTenFiles) {
    for (int i = 0; i < 25; ++i) {
        put(music + QStringLiteral("/%1.flac").arg(i));
    }
    // Answering true marks each folder as a network volume. Adding one is enough to start the poll
    // timer, before any scan has run.
    auto scanner = makeScanner([](const QString&) { return std::optional<bool>(true); });
    EXPECT_FALSE(scanner->hasNetworkPollTimer());
    scanner->addLibraryPath(music, false);
    settle();
    EXPECT_TRUE(scanner->hasNetworkPollTimer());
    EXPECT_DOUBLE_EQ(scanner->networkPollInterval(), 300.0);
    scan(*scanner);
    // 25 files stay below the 50 at which a local folder first reports a number, so these two
    // lines can only come from the shorter network step of 10.
    EXPECT_TRUE(progress.contains(QStringLiteral("Scanning Music: 10 files...")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Scanning Music: 20 files...")));
    ASSERT_FALSE(scanner->pathStatuses().isEmpty());
    EXPECT_TRUE(scanner->pathStatuses().first().isNetworkVolume);
}

TEST_F(MediaScannerManagerTest, DetectChangedFoldersNamesOnlyDirectoriesNewerThanTheTime) {
    QDir().mkpath(music + QStringLiteral("/Rock/Album"));
    QDir().mkpath(music + QStringLiteral("/Jazz"));
    QDir().mkpath(music + QStringLiteral("/.hidden"));
    settleDates();
    // The pauses on both sides keep the two groups of dates clearly apart: folders made before
    // this moment are older than it, and those written to afterwards are newer.
    const double since = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    settleDates();
    put(music + QStringLiteral("/Rock/Album/new.flac"));
    put(music + QStringLiteral("/.hidden/x.flac"));
    // A new file changes the date of the folder that directly holds it, so Album is named but its
    // parent Rock is not. The hidden folder changed as well and is still left out.
    EXPECT_EQ(MediaScannerManager::detectChangedFolders(music, since),
              QSet<QString>{music + QStringLiteral("/Rock/Album")});
    // A missing folder gives an empty set, even with a time of 0, for which any existing folder
    // would be newer.
    EXPECT_TRUE(MediaScannerManager::detectChangedFolders(music + QStringLiteral("/none"), 0).isEmpty());
}

TEST_F(MediaScannerManagerTest, ChoosingThreeFoldersAddsAllOfThemAndStartsOneScan) {
    Preferences preferences(home.configHome() + QStringLiteral("/prefs.json"));
    SecurityBookmarkManager bookmarks(preferences, home.dataHome() + QStringLiteral("/FolderBookmarks.json"));
    QStringList chosen;
    for (const char* name : {"One", "Two", "Three"}) {
        chosen << home.workDir() + QLatin1Char('/') + QString::fromUtf8(name);
        put(chosen.last() + QStringLiteral("/song.flac"));
    }
    auto scanner = makeScanner({}, &bookmarks);
    backups = 0;
    scanner->addSelectedFolders(chosen);
    scanner->waitForScans();
    settle();
    EXPECT_EQ(scanner->getLibraryPaths().size(), 3);
    EXPECT_EQ(count(), QStringLiteral("3"));
    // The scan asks for one backup when it has something to store, so this number tells how many
    // such scans ran. One scan for each folder would give 3.
    EXPECT_EQ(backups, 1) << "one scan for all three";
    EXPECT_EQ(bookmarks.loadBookmarkStore().keys().size(), 3);
    EXPECT_EQ(MediaScannerManager::addFolderPrompt, QStringLiteral("Add Music Folder"));
}

TEST_F(MediaScannerManagerTest, AFolderAddedByARelativePathOrALinkKeepsOneRowPerFileAcrossRescans) {
    put(music + QStringLiteral("/A/1.flac"));
    put(music + QStringLiteral("/A/2.flac"));
    const QString link = home.workDir() + QStringLiteral("/MusicLink");
    ASSERT_TRUE(QFile::link(music, link));
    // The current directory belongs to the whole process, and relative paths are resolved against
    // it. It is saved here and put back at the end so that later tests do not inherit it.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.workDir()));
    // Each round starts with empty tables and a new scanner. The three spellings must all end as
    // the one absolute path with links resolved, since rows are matched by their path text.
    for (const QString& given : {QStringLiteral("./Music"), QStringLiteral("Music/"), link}) {
        SCOPED_TRACE(given.toStdString());
        library.db().execute(QStringLiteral("DELETE FROM tracks"));
        library.db().execute(QStringLiteral("DELETE FROM library_paths"));
        auto scanner = makeScanner();
        scanner->addLibraryPath(given, false);
        EXPECT_EQ(scanner->getLibraryPaths(), QStringList{music});
        scan(*scanner);
        settleDates();
        put(music + QStringLiteral("/A/3.flac"));
        scan(*scanner);
        // If the first scan and the rescan spelled the folder differently, files 1 and 2 would be
        // stored again under the second spelling and the total would pass 3.
        EXPECT_EQ(count(), QStringLiteral("3"));
        EXPECT_EQ(count(QStringLiteral("file_path NOT LIKE '/%'")), QStringLiteral("0"));
        EXPECT_TRUE(hasTrack(music + QStringLiteral("/A/3.flac")));
        // Puts the folder back to two files, so the next spelling again starts from the same
        // state.
        QFile::remove(music + QStringLiteral("/A/3.flac"));
    }
    QDir::setCurrent(previous);
}

TEST_F(MediaScannerManagerTest, FoldersStoredByARelativePathOrALinkAreMadeCanonicalAtOpen) {
    put(music + QStringLiteral("/A/1.flac"));
    const QString link = home.workDir() + QStringLiteral("/MusicLink");
    ASSERT_TRUE(QFile::link(music, link));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.workDir()));
    for (const QString& stored : {QStringLiteral("Music"), link}) {
        SCOPED_TRACE(stored.toStdString());
        library.db().execute(QStringLiteral("DELETE FROM tracks"));
        library.db().execute(QStringLiteral("DELETE FROM library_paths"));
        // As an earlier version stored them: the path as given, the track under its absolute form.
        library.db().execute(QStringLiteral("INSERT INTO library_paths (path, date_added, last_scanned) "
                                            "VALUES (?, 1, 1)"),
                             {stored});
        AudioMetadata track = TestLibrary::metadata(QStringLiteral("x"), QStringLiteral("Kept"));
        // cleanPath() tidies the text but follows no links. For "Music" the stored track already
        // has its final path, while for the link it lies under MusicLink and has to be rewritten.
        track.filePath =
            QDir::cleanPath(QDir::current().absoluteFilePath(stored)) + QStringLiteral("/A/1.flac");
        const std::int64_t id = library.addTrack(track);
        ASSERT_NE(id, 0);
        auto scanner = makeScanner();
        // Checked before any scan, so the folder's path must have been corrected while the scanner
        // was being made.
        EXPECT_EQ(scanner->getLibraryPaths(), QStringList{music});
        scan(*scanner);
        // One row with the old id means the track was moved to its new path. Deleting it and
        // storing the file afresh could also give one row, but would lose what is tied to the id.
        EXPECT_EQ(count(), QStringLiteral("1"));
        EXPECT_EQ(library.scalar(QStringLiteral("SELECT id FROM tracks WHERE file_path = ?"),
                                 {music + QStringLiteral("/A/1.flac")}),
                  QString::number(id))
            << "the track keeps its id";
    }
    QDir::setCurrent(previous);
}
