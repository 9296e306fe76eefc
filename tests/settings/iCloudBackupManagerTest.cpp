/*
 * Runs the backup manager against a real SQLite library in a temporary home and judges it by what
 * lies on disk afterwards. The fixture points the folder preference at a Cloud directory there and
 * gives the manager a clock that moves with tick, so a test knows the names its backups will get.
 * Backup tests compare the folder's listing; restore tests compare track counts, the safety copy
 * beside the library and, for refused files, the live bytes. After the library is reopened the
 * manager is built anew on the new db(), and later steps rely on that order.
 */
#include "settings/iCloudBackupManager.h"

#include "database/DatabaseSchema.h"
#include "database/LibrarySchemaCheck.h"
#include "database/TrackDAO.h"
#include "shared/Preferences.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class iCloudBackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.setString(iCloudBackupManager::folderPreferenceKey,
                              home.workDir() + QStringLiteral("/Cloud"));
        // Each backup a second later than the one before, so names never collide unless a test wants it.
        manager = std::make_unique<iCloudBackupManager>(library.db(), preferences, [this] {
            return QDateTime(QDate(2026, 3, 5), QTime(14, 22, 33)).addSecs(tick);
        });
    }
    // The counter next runs on across calls, so two calls with the same prefix never repeat a
    // name: addTracks(2) then addTracks(1) gives t0, t1 and t2. A failed assertion here returns
    // from this helper and not from the test that called it.
    void addTracks(int n, const QString& prefix = QStringLiteral("t")) {
        TrackDAO dao(library.db());
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(dao.insertTrack(
                TestLibrary::metadata(prefix + QString::number(next++), QStringLiteral("Song"))));
        }
    }
    QString folder() const { return home.workDir() + QStringLiteral("/Cloud/Documents/DatabaseBackups"); }
    // Hidden files are included so that dot-named working copies left behind would show up.
    // Sorting is case-sensitive by name, which puts dot files first and Velmora_ before lower-case
    // names. A folder that does not exist gives an empty list.
    QStringList filesInFolder() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The safety copy lies beside the live library and not in the backup folder, which is why it
    // never counts as one of the folder's backups.
    QString safetyCopy() const {
        return QFileInfo(library.path()).absolutePath() + QStringLiteral("/pre-restore-backup.sqlite");
    }
    // The live file as it lies on disk, its log included.
    QByteArray liveBytes() const {
        QByteArray bytes;
        // Under write-ahead logging a committed change can sit in the -wal file while the main
        // file stays the same, so the two are joined for comparison. A log that is absent simply
        // adds nothing.
        for (const char* suffix : {"", "-wal"}) {
            QFile file(library.path() + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly)) {
                bytes += file.readAll();
            }
        }
        return bytes;
    }
    QString trackCount() { return library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")); }

    // Declaration order matters: preferences takes its path from home, and the manager is handed
    // the library's database and the preferences, so it comes after them and is destroyed before
    // them.
    TempHome home;
    TestLibrary library;
    Preferences preferences{home.configHome() + QStringLiteral("/preferences.json")};
    std::unique_ptr<iCloudBackupManager> manager;
    // Seconds added to 14:22:33 by the manager's clock. With tick at 2 a backup is named for
    // 14:22:35; leaving it unchanged makes the next backup ask for the same name.
    int tick = 0;
    int next = 0;
};

} // namespace

// Ticks 0 to 4 give names ending in 142233 to 142237. Keeping three leaves 142235, 142236 and
// 142237, so the two oldest are gone.
TEST_F(iCloudBackupManagerTest, FiveBackupsKeepTheThreeNewestAndLeaveOtherFilesAlone) {
    addTracks(2);
    ASSERT_TRUE(manager->backupFolderURL());
    // The suffix in capitals keeps this file out of the listing: three backups and other.sqlite
    // make the four entries expected below, though five files lie in the folder.
    QFile(folder() + QStringLiteral("/notes.SQLITE")).open(QIODevice::WriteOnly);
    QFile other(folder() + QStringLiteral("/other.sqlite"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // A date in 1970 makes this the oldest file of the folder, so it would be the first to go if
    // pruning looked at age alone. It also puts the file last in the list, which runs from newest
    // to oldest.
    other.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime);
    other.close();
    // The loop variable is the fixture's own tick, so counting up also moves the clock on by a
    // second for the next backup.
    for (tick = 0; tick < 5; ++tick) {
        ASSERT_TRUE(manager->createBackup()) << tick;
    }
    EXPECT_EQ(filesInFolder(), (QStringList{QStringLiteral("Velmora_2026-03-05_142235.sqlite"),
                                            QStringLiteral("Velmora_2026-03-05_142236.sqlite"),
                                            QStringLiteral("Velmora_2026-03-05_142237.sqlite"),
                                            QStringLiteral("notes.SQLITE"), QStringLiteral("other.sqlite")}));
    const QList<BackupInfo> listed = manager->listBackups();
    ASSERT_EQ(listed.size(), 4);
    EXPECT_TRUE(listed[0].url.endsWith(QStringLiteral("142237.sqlite")));
    EXPECT_TRUE(listed[3].url.endsWith(QStringLiteral("other.sqlite")));
    EXPECT_GT(listed[0].size, 0);
}

TEST_F(iCloudBackupManagerTest, NoBackupOfAnEmptyLibraryNorTwiceInOneSecond) {
    EXPECT_FALSE(manager->createBackup());
    EXPECT_TRUE(filesInFolder().isEmpty());
    addTracks(1);
    EXPECT_TRUE(manager->createBackup());
    // tick has not moved, so this backup would take the name of the one just made. It is refused
    // and the first file stays the only one.
    EXPECT_FALSE(manager->createBackup());
    EXPECT_EQ(filesInFolder().size(), 1);
}

TEST_F(iCloudBackupManagerTest, WithoutACloudFolderNothingIsMadeOrListed) {
    // A regular file stands where the path needs a directory, so the Cloud folder cannot be
    // created whatever the permissions are.
    QFile(home.workDir() + QStringLiteral("/file")).open(QIODevice::WriteOnly);
    // The manager was built in SetUp with a usable folder and still has to follow this change, so
    // the preference must be read when it is needed and not kept from construction.
    preferences.setString(iCloudBackupManager::folderPreferenceKey,
                          home.workDir() + QStringLiteral("/file/Cloud"));
    addTracks(1);
    EXPECT_FALSE(manager->isICloudAvailable());
    EXPECT_FALSE(manager->createBackup());
    EXPECT_TRUE(manager->listBackups().isEmpty());
}

TEST_F(iCloudBackupManagerTest, ABackupTakenDuringWritesOpensAndHoldsWholeTransactions) {
    // Ten tracks to begin with and ten in each transaction keep the committed count a multiple of
    // ten. A copy holding, say, 27 tracks would have caught a transaction half way.
    addTracks(10);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int batch = 0;
        while (!done) {
            TrackDAO dao(library.db());
            (void)library.db().performTransaction([&](DatabaseManager::TransactionContext&) {
                for (int i = 0; i < 10; ++i) {
                    (void)dao.insertTrack(TestLibrary::metadata(QStringLiteral("w%1_%2").arg(batch).arg(i),
                                                                QStringLiteral("W")));
                }
                return Status::success();
            });
            ++batch;
        }
    });
    for (tick = 0; tick < 4; ++tick) {
        // Read before the backup starts, this is a lower bound for the copy: the writer only adds
        // tracks, so the copy may hold more but not fewer.
        const QString before = library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks"));
        const Result<QString> made = manager->createBackup();
        ASSERT_TRUE(made) << made.errorMessage().toStdString();
        EXPECT_TRUE(DatabaseManager::validateLibraryFile(*made));
        const int copied = runSqlite3(*made, QStringLiteral("SELECT COUNT(*) FROM tracks")).toInt();
        EXPECT_GE(copied, before.toInt());
        EXPECT_EQ(copied % 10, 0) << "only whole committed transactions";
    }
    // The writer loops until it sees this flag, so it must be set before the join. The join in
    // turn must come before the locals that the thread uses by reference go out of scope.
    done = true;
    writer.join();
}

TEST_F(iCloudBackupManagerTest, RestoreRoundTripKeepsASafetyCopyAndTheLibraryOpen) {
    addTracks(3);
    const Result<QString> made = manager->createBackup();
    ASSERT_TRUE(made);
    addTracks(2);
    // Date and size are left blank, so the restore has to work from the path alone. The library
    // goes from 5 tracks back to the 3 of the backup, and the 5 move to the safety copy.
    const Status restored = manager->restoreBackup({*made, {}, 0});
    ASSERT_TRUE(restored) << restored.errorMessage().toStdString();
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("3"));
    const QString safety =
        QFileInfo(library.path()).absolutePath() + QStringLiteral("/pre-restore-backup.sqlite");
    EXPECT_EQ(runSqlite3(safety, QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("5"));
    EXPECT_FALSE(QFileInfo::exists(library.path() + QStringLiteral(".restoring")));
    // Writing through the same db() object shows that the connection was opened again on the
    // restored file and takes new rows.
    addTracks(1);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("4"));
}

TEST_F(iCloudBackupManagerTest, ARestoreThatCannotBeMadeChangesNothing) {
    addTracks(4);
    QFile garbage(home.workDir() + QStringLiteral("/broken.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // A block of x characters lacks the header that SQLite files begin with, so this case fails on
    // content, while the other one fails because there is no file at all.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    for (const QString& url : {home.workDir() + QStringLiteral("/missing.sqlite"), garbage.fileName()}) {
        const Status restored = manager->restoreBackup({url, {}, 0});
        EXPECT_FALSE(restored) << url.toStdString();
        EXPECT_FALSE(restored.errorMessage().isEmpty());
        EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("4"));
    }
    // Neither refusal may leave a safety copy, since nothing was replaced that it could bring
    // back.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(library.path()).absolutePath() +
                                   QStringLiteral("/pre-restore-backup.sqlite")));
}

TEST_F(iCloudBackupManagerTest, PerformBackupRunsOnItsQueue) {
    addTracks(1);
    manager->performBackup();
    // performBackup gives no result and may return before the file exists, so the listing has to
    // wait for the queue.
    manager->waitForBackups();
    EXPECT_EQ(manager->listBackups().size(), 1);
}

namespace {

// How each candidate is made from a good backup of three tracks; "" is a file of its own.
struct Candidate {
    const char* name;
    // Creates the candidate at file. The path must be free when this is called, because
    // QFile::copy does not overwrite an existing file.
    std::function<void(const QString& good, const QString& file)> make;
    // Empty: restored and usable; otherwise the end of the refusal's message.
    const char* refusal;
};

// QFile::copy carries the source's permissions over, so the copy is made writable before the SQL
// runs. The good backup itself is left as it was, ready for the next candidate.
void copyWithSql(const QString& good, const QString& file, const QString& sql) {
    ASSERT_TRUE(QFile::copy(good, file));
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    runSqlite3(file, sql);
}

// Replaces whatever the file held. The bytes are on disk on return because the QFile closes as it
// goes out of scope.
void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

const Candidate kCandidates[] = {
    {"good", [](const QString& good, const QString& file) { ASSERT_TRUE(QFile::copy(good, file)); }, ""},
    {"older version",
     [](const QString& good, const QString& file) {
         // Only the recorded version goes down while the tables keep their present columns, so the
         // schema steps after 4 must cope with columns that already exist.
         copyWithSql(good, file, QStringLiteral("UPDATE schema_version SET version = 4"));
     },
     ""},
    {"newer version",
     [](const QString& good, const QString& file) {
         // One above the current version is the smallest number that counts as newer, which tests
         // the boundary itself.
         copyWithSql(good, file,
                     QStringLiteral("UPDATE schema_version SET version = %1")
                         .arg(DatabaseSchema::currentVersion + 1));
     },
     "was made by a newer Velmora."},
    {"tracks of one column",
     [](const QString&, const QString& file) {
         // The file is sound SQLite and has a tracks table with a row, so neither the table's name
         // nor its content may be enough to pass.
         runSqlite3(file, QStringLiteral("CREATE TABLE tracks(a); INSERT INTO tracks VALUES (1)"));
     },
     "is not a Velmora library."},
    {"a column missing",
     [](const QString& good, const QString& file) {
         // The version still says current, so no schema step would add the column again; only a
         // look at the columns themselves can tell that one is missing.
         copyWithSql(good, file, QStringLiteral("ALTER TABLE playlists DROP COLUMN smart_criteria"));
     },
     "is not a Velmora library."},
    {"first migration's column missing",
     [](const QString& good, const QString& file) {
         copyWithSql(good, file, QStringLiteral("ALTER TABLE tracks DROP COLUMN last_scan_time"));
     },
     "is not a Velmora library."},
    {"truncated",
     [](const QString& good, const QString& file) {
         QFile in(good);
         ASSERT_TRUE(in.open(QIODevice::ReadOnly));
         const QByteArray bytes = in.readAll();
         // The first half keeps the SQLite header, so the file still presents itself as a database
         // but lacks pages. That is why it is called damaged, unlike the random bytes below.
         writeBytes(file, bytes.left(bytes.size() / 2));
     },
     "is damaged."},
    {"random bytes",
     [](const QString&, const QString& file) {
         QByteArray bytes(16384, '\0');
         // The fixed seed produces the same bytes on every run, so a failure here can be repeated.
         QRandomGenerator generator(60);
         for (char& byte : bytes) {
             byte = static_cast<char>(generator.bounded(256));
         }
         writeBytes(file, bytes);
     },
     "is not a Velmora library."},
    {"empty", [](const QString&, const QString& file) { writeBytes(file, {}); }, "is not a Velmora library."},
};

} // namespace

// Whatever file lies in the backup folder, a restore either leaves the live file exactly as it was and
// says why, or puts a library in place that opens without a schema error and takes new tracks.
TEST_F(iCloudBackupManagerTest, ARestoreRefusesEveryFileThatIsNotALibraryItCanOpen) {
    addTracks(300, QStringLiteral("old"));
    const Result<QString> good = manager->createBackup();
    ASSERT_TRUE(good) << good.errorMessage().toStdString();
    // The good backup is moved out of the backup folder, so it survives as the source for the
    // candidates while the folder holds one candidate at a time.
    const QString kept = home.workDir() + QStringLiteral("/good.sqlite");
    ASSERT_TRUE(QFile::copy(*good, kept));
    ASSERT_TRUE(QFile::remove(*good));
    addTracks(2, QStringLiteral("live"));
    for (const Candidate& candidate : kCandidates) {
        SCOPED_TRACE(candidate.name);
        const QString file = folder() + QStringLiteral("/Velmora_2026-01-01_000000.sqlite");
        QFile::remove(file);
        // Assertions inside make leave only that function. This wrapper ends the test when one
        // fails, so that no restore is tried on a half-made candidate.
        ASSERT_NO_FATAL_FAILURE(candidate.make(kept, file));
        // Reopening comes before the count and the bytes are taken, so changes to the files caused
        // by opening are not blamed on the restore.
        library.reopen();
        manager = std::make_unique<iCloudBackupManager>(library.db(), preferences);
        const QString before = trackCount();
        const QByteArray bytes = liveBytes();
        // An accepted candidate leaves a safety copy behind. Without this removal the check for
        // its absence would fail in the next refused case.
        QFile::remove(safetyCopy());

        const Status restored = manager->restoreBackup({file, {}, 0});
        if (*candidate.refusal) {
            ASSERT_FALSE(restored);
            EXPECT_TRUE(restored.errorMessage().endsWith(QLatin1String(candidate.refusal)))
                << restored.errorMessage().toStdString();
            EXPECT_TRUE(restored.errorMessage().contains(QStringLiteral("Velmora_2026-01-01_000000.sqlite")));
            // Comparing inside EXPECT_TRUE keeps a failure to the short message instead of
            // printing the whole database.
            EXPECT_TRUE(liveBytes() == bytes) << "the live file was touched";
            EXPECT_EQ(trackCount(), before);
            EXPECT_FALSE(QFileInfo::exists(safetyCopy()));
        } else {
            // The backup has 300 tracks and the live library 302. After the restore the count is
            // 300, one insert makes 301, and the safety copy holds the 302 that before recorded.
            ASSERT_TRUE(restored) << restored.errorMessage().toStdString();
            EXPECT_EQ(trackCount(), QStringLiteral("300"));
            EXPECT_EQ(library.db().currentSchemaVersion(), DatabaseSchema::currentVersion);
            EXPECT_FALSE(library.db().migrationError());
            addTracks(1, QStringLiteral("after"));
            EXPECT_EQ(trackCount(), QStringLiteral("301"));
            // A fresh open shows that the restored file also holds up at the next start, and not
            // just on the connection that the restore left behind.
            library.reopen();
            manager = std::make_unique<iCloudBackupManager>(library.db(), preferences);
            EXPECT_FALSE(library.db().openError());
            EXPECT_FALSE(library.db().migrationError());
            EXPECT_EQ(trackCount(), QStringLiteral("301"));
            EXPECT_EQ(runSqlite3(safetyCopy(), QStringLiteral("SELECT COUNT(*) FROM tracks")), before);
            // Back to the library of the other cases.
            ASSERT_TRUE(manager->restoreBackup(*manager->preRestoreLibrary()));
            EXPECT_EQ(trackCount(), before);
        }
        EXPECT_FALSE(QFileInfo::exists(library.path() + QStringLiteral(".restoring")));
    }
}

// A restored file that its schema steps fail on is taken back out: the library of before is open again
// and the user is told.
TEST_F(iCloudBackupManagerTest, AMigrationFailingAfterTheSwapPutsThePreviousLibraryBack) {
    addTracks(3, QStringLiteral("backup"));
    const Result<QString> made = manager->createBackup();
    ASSERT_TRUE(made);
    // One version below current leaves exactly one schema step to run after the swap, and that is
    // the step the hook below makes fail.
    runSqlite3(
        *made,
        QStringLiteral("UPDATE schema_version SET version = %1").arg(DatabaseSchema::currentVersion - 1));
    addTracks(2, QStringLiteral("live"));
    // The safety copy of an earlier restore, which a failed restore must not replace.
    writeBytes(safetyCopy(), "earlier");
    library.db().setMigrationHook([](int number) {
        return number == DatabaseSchema::currentVersion ? Status::failure(QStringLiteral("disk full"))
                                                        : Status::success();
    });

    const Status restored = manager->restoreBackup({*made, {}, 0});
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.errorMessage().contains(QStringLiteral("disk full")))
        << restored.errorMessage().toStdString();
    EXPECT_TRUE(restored.errorMessage().contains(QStringLiteral("put back")))
        << restored.errorMessage().toStdString();
    // The library of before had 3 + 2 tracks. The insert that follows shows that it is open for
    // writing again and not merely readable.
    EXPECT_EQ(trackCount(), QStringLiteral("5"));
    EXPECT_FALSE(library.db().migrationError());
    addTracks(1, QStringLiteral("more"));
    EXPECT_EQ(trackCount(), QStringLiteral("6"));
    QFile earlier(safetyCopy());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    EXPECT_FALSE(QFileInfo::exists(safetyCopy() + QStringLiteral(".partial")));

    // With the hook removed the same file restores to its 3 tracks, so the failed attempt has not
    // spoiled the backup.
    library.db().setMigrationHook({});
    ASSERT_TRUE(manager->restoreBackup({*made, {}, 0}));
    EXPECT_EQ(trackCount(), QStringLiteral("3"));
}

// The library before a restore is offered like a backup, and restoring it takes the restore back.
TEST_F(iCloudBackupManagerTest, TheLibraryBeforeARestoreIsOfferedAndTakesTheRestoreBack) {
    EXPECT_FALSE(manager->preRestoreLibrary());
    addTracks(3);
    const Result<QString> made = manager->createBackup();
    ASSERT_TRUE(made);
    addTracks(2);
    ASSERT_TRUE(manager->restoreBackup({*made, {}, 0}));
    const std::optional<BackupInfo> before = manager->preRestoreLibrary();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->isPreRestoreLibrary);
    EXPECT_FALSE(before->madeByNewerVersion);
    EXPECT_GT(before->size, 0);
    EXPECT_EQ(manager->listBackups().size(), 1) << "the safety copy is not a backup of the folder";

    // The source is the safety copy, which this same restore also replaces. Its 5 tracks have to
    // reach the library before the 3 present now take their place.
    ASSERT_TRUE(manager->restoreBackup(*before));
    EXPECT_EQ(trackCount(), QStringLiteral("5"));
    // The restore it took back is now the one offered.
    EXPECT_EQ(runSqlite3(safetyCopy(), QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("3"));
}

TEST_F(iCloudBackupManagerTest, BackupsOfANewerVersionAreListedAsSuchAndTheLastBackupIsReadFromTheFiles) {
    EXPECT_FALSE(manager->lastBackupDate());
    addTracks(1);
    const Result<QString> older = manager->createBackup();
    ASSERT_TRUE(older);
    // Without a later second the next backup would have the same name and be refused.
    ++tick;
    const Result<QString> newer = manager->createBackup();
    ASSERT_TRUE(newer);
    runSqlite3(
        *newer,
        QStringLiteral("UPDATE schema_version SET version = %1").arg(DatabaseSchema::currentVersion + 1));
    QFile(*older).setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    QFile(*newer).setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    // Another program's file in the folder is listed but does not count as our last backup.
    writeBytes(folder() + QStringLiteral("/other.sqlite"), {});

    // other.sqlite was written last, so it takes index 0 and the two backups follow as 1 and 2.
    const QList<BackupInfo> listed = manager->listBackups();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[1].url, *newer);
    EXPECT_TRUE(listed[1].madeByNewerVersion);
    EXPECT_EQ(listed[2].url, *older);
    EXPECT_FALSE(listed[2].madeByNewerVersion);
    // This manager has made no backup itself, so the date can only come from the files. The newer
    // version's backup counts for it although it could not be restored here.
    iCloudBackupManager afterRestart(library.db(), preferences);
    ASSERT_TRUE(afterRestart.lastBackupDate());
    EXPECT_EQ(*afterRestart.lastBackupDate(), QFileInfo(*newer).lastModified());
}

// Half-written copies of killed backups are never valid: the next backup clears them, and nothing else.
TEST_F(iCloudBackupManagerTest, ABackupRemovesTheHalfWrittenCopiesOfEarlierOnes) {
    addTracks(1);
    // The folder has to exist before the leftovers are written, because writeBytes creates no
    // directories.
    ASSERT_TRUE(manager->backupFolderURL());
    const QStringList leftovers{QStringLiteral(".Velmora_2026-01-01_000000.sqlite.partial"),
                                QStringLiteral(".Velmora_2026-01-01_000000.sqlite.partial-journal"),
                                QStringLiteral(".Velmora_2026-01-02_000000.sqlite.partial")};
    // Each of these lacks one mark of a leftover: the first has no .partial ending, the second
    // does not begin with .Velmora_.
    const QStringList others{QStringLiteral(".hidden-notes"), QStringLiteral(".other.sqlite.partial")};
    for (const QString& name : leftovers + others) {
        writeBytes(folder() + QLatin1Char('/') + name, "half");
    }
    const Result<QString> made = manager->createBackup();
    ASSERT_TRUE(made);
    EXPECT_EQ(filesInFolder(), (QStringList{others[0], others[1], QFileInfo(*made).fileName()}));
}
