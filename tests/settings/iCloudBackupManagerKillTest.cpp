/*
 * Kills a child process in the middle of backups or restores and checks what is left on disk. The
 * fixture closes its library, starts this same program filtered down to iCloudBackupKillChild.Run,
 * and passes the task in an environment variable. The child repeats its work and writes a marker
 * file after each round; the parent waits for the marker, lets the child work a little longer,
 * kills it and reopens the library. Parent and child share the library file, the preferences file
 * and the cloud folder, so the library must stay closed in the parent while the child runs.
 */
#include "settings/iCloudBackupManager.h"

#include "database/LibrarySchemaCheck.h"
#include "shared/Preferences.h"
#include "support/Polling.h"
#include "support/SpawnedProgram.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

// A backup or a restore killed at any moment leaves the live library whole, and the next backup leaves
// nothing half-written in the cloud folder. The work runs in a child copy of this program, killed with
// SIGKILL.
namespace {

// Differs from the 300 and 30300 rows of the two backups, so a row count alone tells which library
// is in place.
constexpr int kLiveTracks = 20000;
// Carries the task and also marks a process as the child: without it the child test skips itself.
const char* const kChildVariable = "VELMORA_BACKUP_KILL_CHILD";

// The parent only looks at whether this file exists; the round number inside is not read back.
QString roundMarker(const QString& folder) {
    return folder + QStringLiteral("/round");
}

// Adds count rows in one statement, with a recursive query counting from 1 to count. The prefix
// keeps the titles and paths of different fills apart. It is pasted into the SQL text, so it must
// not contain a quote.
void fillTracks(DatabaseManager& db, int count, const QString& prefix) {
    ASSERT_TRUE(db.execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                       "INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, "
                       "date_modified)\n"
                       "SELECT '%2' || i, '%2' || i, 1, '/music/%2' || i || '.flac', 1, 0, 0 FROM n")
            .arg(count)
            .arg(prefix)));
}

// Fields of the child's task, one a line: mode, library file, preferences file, marker folder, then the
// backups a restore alternates between.
TEST(iCloudBackupKillChild, Run) {
    // An unset variable splits into a single empty field, which is below four and leads to the
    // skip. Fields are separated by newlines, so no path may contain one.
    const QStringList task = QString::fromUtf8(qgetenv(kChildVariable)).split(QLatin1Char('\n'));
    if (task.size() < 4) {
        GTEST_SKIP() << "runs only as the child of iCloudBackupManagerKillTest";
    }
    DatabaseManager db(task[1]);
    Preferences preferences(task[2]);
    // A second of its own per round and per child, so that names never collide.
    const QDateTime base =
        QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(QCoreApplication::applicationPid() * 1000LL);
    int round = 0;
    // The clock captures round by reference, so each round is one second later. A child owns 1000
    // seconds, as many as it has rounds: process 7 uses 7000 to 7999 after the base and process 8
    // starts at 8000.
    iCloudBackupManager manager(db, preferences, [&] { return base.addSecs(round); });
    for (; round < 1000; ++round) {
        // Even rounds restore the first backup and odd rounds the second, so successive restores
        // replace the library with a different one. Backup mode never reads those fields, which is
        // why four are enough.
        const bool done = task[0] == QLatin1String("backup")
                              ? manager.createBackup().ok()
                              : manager.restoreBackup({task[4 + round % 2], {}, 0}).ok();
        ASSERT_TRUE(done);
        // Written only after the round has succeeded, so when the marker appears the child has
        // opened the library and completed one full pass.
        QFile marker(roundMarker(task[3]));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(QByteArray::number(round));
        }
    }
}

class iCloudBackupManagerKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.setString(iCloudBackupManager::folderPreferenceKey,
                              lib.dirPath() + QStringLiteral("/Cloud"));
        ASSERT_TRUE(preferences.flush()); // the child reads the folder from the file
        fillTracks(lib.db(), kLiveTracks, QStringLiteral("live"));
    }
    QString cloudFolder() const { return lib.dirPath() + QStringLiteral("/Cloud/Documents/DatabaseBackups"); }

    // Starts the child, lets it work for `ms` after its first finished round, and kills it.
    void killAfter(const QString& mode, int ms, const QStringList& backups = {}) {
        // The child opens the same file, so the parent lets go of it first and reopens it only
        // once the child is dead.
        lib.close();
        // A marker left by an earlier child would end the wait at once, and the kill would hit a
        // process that has not begun its work.
        QFile::remove(roundMarker(lib.dirPath()));
        QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        environment << QStringLiteral("%1=%2").arg(
            QLatin1String(kChildVariable),
            (QStringList{mode, lib.path(), preferencesFile, lib.dirPath()} + backups)
                .join(QLatin1Char('\n')));
        BackgroundProgram child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_filter=iCloudBackupKillChild.Run")}, environment));
        ASSERT_TRUE(Polling::until([&] { return QFile::exists(roundMarker(lib.dirPath())); }, 120000, 2));
        QThread::msleep(static_cast<unsigned long>(ms));
        // A child that stopped by itself, after a failure or its last round, would mean that no
        // work was interrupted.
        ASSERT_TRUE(child.isRunning()) << "the child ended before it was killed";
        child.stop();
        lib.reopen();
    }
    // Takes a list because a killed restore may rightly leave the old or the new library. The
    // opening, the migration and the integrity check are tested as well as the count, as a damaged
    // file can still return a plausible number of rows.
    void expectWholeLibrary(const QStringList& counts) {
        EXPECT_FALSE(lib.db().openError());
        EXPECT_FALSE(lib.db().migrationError());
        EXPECT_TRUE(lib.db().waitForIntegrityCheck());
        const QString count = lib.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks"));
        EXPECT_TRUE(counts.contains(count)) << count.toStdString();
    }
    // The names begin with a dot, and QDir leaves such files out unless Hidden is asked for.
    QStringList halfWritten() const {
        return QDir(cloudFolder()).entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden);
    }

    // Members are initialised in the order they are declared: the path needs the library's folder,
    // and the preferences need the path.
    TestLibrary lib;
    QString preferencesFile = lib.dirPath() + QStringLiteral("/preferences.json");
    Preferences preferences{preferencesFile};
};

TEST_F(iCloudBackupManagerKillTest, AKilledBackupLeavesTheLibraryWholeAndNothingAfterTheNextBackup) {
    int leftBehind = 0;
    for (const int ms : {0, 5, 15, 40, 90, 200}) {
        SCOPED_TRACE(ms);
        // The random 0 to 9 ms keep the kills from landing at the same point of the work in each
        // run.
        ASSERT_NO_FATAL_FAILURE(
            killAfter(QStringLiteral("backup"), ms + QRandomGenerator::global()->bounded(10)));
        expectWholeLibrary({QString::number(kLiveTracks)});
        // Only counted, not failed: a kill may leave a partial copy behind, and the rule is that
        // the next backup clears it away.
        leftBehind += halfWritten().isEmpty() ? 0 : 1;
        // Partial copies are hidden and so not listed here. Whatever bears a finished name must be
        // a usable library, even right after a kill.
        for (const QString& name : QDir(cloudFolder()).entryList({QStringLiteral("*.sqlite")}, QDir::Files)) {
            EXPECT_EQ(LibrarySchemaCheck::check(cloudFolder() + QLatin1Char('/') + name),
                      LibrarySchemaCheck::Verdict::usable)
                << name.toStdString();
        }
    }
    EXPECT_FALSE(QDir(cloudFolder()).entryList({QStringLiteral("Velmora_*.sqlite")}).isEmpty())
        << "the child made no backup: the kills tested nothing";
    // An undisturbed backup, which has to remove what the killed ones left.
    iCloudBackupManager manager(lib.db(), preferences);
    ASSERT_TRUE(manager.createBackup());
    EXPECT_TRUE(halfWritten().isEmpty()) << halfWritten().join(QStringLiteral(", ")).toStdString();
    RecordProperty("killsThatLeftAPartialCopy", leftBehind);
    std::printf("%d of the kills left a half-written copy\n", leftBehind);
}

TEST_F(iCloudBackupManagerKillTest, AKilledRestoreLeavesOneWholeLibraryInPlace) {
    const QStringList backups{lib.dirPath() + QStringLiteral("/small.sqlite"),
                              lib.dirPath() + QStringLiteral("/large.sqlite")};
    {
        TestLibrary source;
        fillTracks(source.db(), 300, QStringLiteral("small"));
        ASSERT_TRUE(source.db().backupTo(backups[0]));
        // Added to the 300 rows already there, so the large backup holds 30300.
        fillTracks(source.db(), 30000, QStringLiteral("large"));
        ASSERT_TRUE(source.db().backupTo(backups[1]));
    }
    // The row counts of the three whole libraries that may be in place. Any other number would
    // mean a mixture or lost rows.
    const QStringList counts{QString::number(kLiveTracks), QStringLiteral("300"), QStringLiteral("30300")};
    for (const int ms : {0, 5, 15, 40, 90, 200}) {
        SCOPED_TRACE(ms);
        ASSERT_NO_FATAL_FAILURE(
            killAfter(QStringLiteral("restore"), ms + QRandomGenerator::global()->bounded(10), backups));
        expectWholeLibrary(counts);
    }
    iCloudBackupManager manager(lib.db(), preferences);
    // A restore that runs to its end must leave exactly the small backup, whichever library the
    // last kill left, and none of its working files.
    ASSERT_TRUE(manager.restoreBackup({backups[0], {}, 0}));
    expectWholeLibrary({QStringLiteral("300")});
    EXPECT_FALSE(QFile::exists(lib.path() + QStringLiteral(".restoring")));
    EXPECT_FALSE(QFile::exists(lib.dirPath() + QStringLiteral("/pre-restore-backup.sqlite.partial")));
}

} // namespace
