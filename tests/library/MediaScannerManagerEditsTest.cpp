#include "library/MediaScannerManager.h"

#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/LibraryFolderFixture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <taglib/flacfile.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

// Tags edited by another program, with Velmora open (the file-system watch) and closed (the
// comparison of every file with its stored time and size after the start): the library and its
// search index show the new tags, and files nobody touched are never read again.
namespace {

using LibraryFolderFixture::fixtureFlac;

// As TagLib saves: the file itself is rewritten, its folder's entries stay as they were.
bool retitleInPlace(const QString& path, const QString& title) {
    TagLib::FLAC::File file(QFile::encodeName(path).constData());
    if (!file.isValid() || !file.tag()) {
        return false;
    }
    file.tag()->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
    return file.save();
}

// As many editors save: a new copy written beside the file and renamed over it.
bool retitleByRename(const QString& path, const QString& title) {
    const QString temporary = QFileInfo(path).absolutePath() + "/.edit.tmp";
    return QFile::copy(path, temporary) && retitleInPlace(temporary, title) &&
           std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

struct Edit {
    const char* name;
    std::function<bool(const QString& path, const QString& title)> apply;
};

const Edit kEdits[] = {{"TagLib in place", retitleInPlace},
                       {"written beside and renamed over", retitleByRename}};

class MediaScannerManagerEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtureFlac().isEmpty());
        music = home.workDir() + "/Music";
        for (const char* file : {"/Album/1.flac", "/Album/2.flac", "/Other/CD1/3.flac", "/loose.flac"}) {
            ASSERT_TRUE(LibraryFolderFixture::put(music + QString::fromUtf8(file)));
        }
        NotificationCenter::defaultCenter().addObserver(&owner, Notifications::libraryDidUpdate,
                                                        [this](const Notification&) { ++updates; });
    }

    std::unique_ptr<MediaScannerManager> makeScanner(bool scanAtCreation = false) {
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = scanAtCreation;
        return std::make_unique<MediaScannerManager>(library.db(), options);
    }
    // The library scanned once and the scanner closed, as at the end of an earlier run.
    void scannedBefore() {
        auto scanner = makeScanner();
        scanner->addLibraryPath(music, false);
        scanner->startScan();
        drain(*scanner);
        ASSERT_EQ(titleOf("/Album/1.flac"), "Tone");
        LibraryFolderFixture::settleDates();
        updates = 0;
    }
    // Runs the event loop until a scan has written something, then lets every queued scan finish
    // (a file check queues its rescan behind itself).
    bool waitForUpdate(MediaScannerManager& scanner, int milliseconds = 10000) {
        updates = 0;
        (void)Polling::until([&] { return updates > 0; }, milliseconds);
        drain(scanner);
        return updates > 0;
    }
    void drain(MediaScannerManager& scanner) {
        for (int i = 0; i < 3; ++i) {
            scanner.waitForScans();
            QCoreApplication::processEvents();
        }
    }
    QString titleOf(const QString& file) {
        return library.scalar("SELECT title FROM tracks WHERE file_path = ?", {music + file});
    }
    QString searchHits(const QString& word) {
        return library.scalar("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH ?", {word});
    }
    QString stamps() { return library.scalar("SELECT group_concat(last_scan_time) FROM tracks"); }

    TempHome home;
    TestLibrary library;
    QString music;
    QObject owner;
    int updates = 0;
};

} // namespace

TEST_F(MediaScannerManagerEditsTest, AnEditWhileOpenIsReadWithinSeconds) {
    for (const Edit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        scannedBefore();
        auto scanner = makeScanner();
        scanner->addLibraryPath(music, false); // watches the folders
        const std::int64_t readBefore = scanner->filesRead();
        const QString title = QString("Depot %1").arg(edit.name == kEdits[0].name ? "one" : "two");
        ASSERT_TRUE(edit.apply(music + "/Other/CD1/3.flac", title));
        QDeadlineTimer limit(5000);
        ASSERT_TRUE(waitForUpdate(*scanner));
        EXPECT_FALSE(limit.hasExpired()) << "the library follows the files within 5 s";
        EXPECT_EQ(titleOf("/Other/CD1/3.flac"), title);
        EXPECT_EQ(searchHits("Depot"), "1");
        EXPECT_EQ(scanner->filesRead() - readBefore, 1) << "only the edited file is read again";
        EXPECT_EQ(titleOf("/Album/1.flac"), "Tone");
        retitleInPlace(music + "/Other/CD1/3.flac", "Tone"); // the next edit starts from the same files
        LibraryFolderFixture::settleDates();
        ASSERT_TRUE(waitForUpdate(*scanner));
        EXPECT_EQ(searchHits("Depot"), "0") << "the old title leaves the index";
    }
}

TEST_F(MediaScannerManagerEditsTest, AnEditWhileClosedIsReadAfterTheStart) {
    scannedBefore();
    ASSERT_TRUE(retitleInPlace(music + "/Album/2.flac", "Blue Hour"));
    ASSERT_TRUE(retitleByRename(music + "/loose.flac", "Night Shift"));
    // A start as the program makes it: scan and watch from creation, the file check after the first idle.
    auto scanner = makeScanner(true);
    (void)Polling::until([&] { return titleOf("/Album/2.flac") == "Blue Hour"; }, 10000);
    drain(*scanner);
    EXPECT_EQ(titleOf("/Album/2.flac"), "Blue Hour");
    EXPECT_EQ(titleOf("/loose.flac"), "Night Shift");
    EXPECT_EQ(searchHits("Blue"), "1");
    EXPECT_EQ(titleOf("/Album/1.flac"), "Tone");
    EXPECT_EQ(scanner->filesRead(), 2);
}

TEST_F(MediaScannerManagerEditsTest, AnUnchangedLibraryReadsNothingAtTheStart) {
    scannedBefore();
    const QString before = stamps();
    auto scanner = makeScanner();
    scanner->startFileCheck();
    drain(*scanner);
    EXPECT_EQ(scanner->filesRead(), 0);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(stamps(), before) << "not even stamped: no folder was rescanned";
}

TEST_F(MediaScannerManagerEditsTest, AnEditThatKeepsTheOldTimeIsSeenByItsSize) {
    scannedBefore();
    const QString file = music + "/Album/1.flac";
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    {
        QFile grown(file);
        ASSERT_TRUE(grown.open(QIODevice::Append));
        grown.write(QByteArray(16, '\0')); // trailing bytes the decoder never reaches
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    auto scanner = makeScanner();
    scanner->startFileCheck();
    drain(*scanner);
    EXPECT_EQ(scanner->filesRead(), 1);
    EXPECT_EQ(library.scalar("SELECT file_size FROM tracks WHERE file_path = ?", {file}),
              QString::number(before.st_size + 16));
}
