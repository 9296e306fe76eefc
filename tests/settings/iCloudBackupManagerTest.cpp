#include "settings/iCloudBackupManager.h"

#include "database/TrackDAO.h"
#include "shared/Preferences.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    void addTracks(int n, const QString& prefix = QStringLiteral("t")) {
        TrackDAO dao(library.db());
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(dao.insertTrack(
                TestLibrary::metadata(prefix + QString::number(next++), QStringLiteral("Song"))));
        }
    }
    QString folder() const { return home.workDir() + QStringLiteral("/Cloud/Documents/DatabaseBackups"); }
    QStringList filesInFolder() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    TempHome home;
    TestLibrary library;
    Preferences preferences{home.configHome() + QStringLiteral("/preferences.json")};
    std::unique_ptr<iCloudBackupManager> manager;
    int tick = 0;
    int next = 0;
};

} // namespace

TEST_F(iCloudBackupManagerTest, FiveBackupsKeepTheThreeNewestAndLeaveOtherFilesAlone) {
    addTracks(2);
    ASSERT_TRUE(manager->backupFolderURL());
    QFile(folder() + QStringLiteral("/notes.SQLITE")).open(QIODevice::WriteOnly);
    QFile other(folder() + QStringLiteral("/other.sqlite"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime);
    other.close();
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
    EXPECT_FALSE(manager->createBackup());
    EXPECT_EQ(filesInFolder().size(), 1);
}

TEST_F(iCloudBackupManagerTest, WithoutACloudFolderNothingIsMadeOrListed) {
    QFile(home.workDir() + QStringLiteral("/file")).open(QIODevice::WriteOnly);
    preferences.setString(iCloudBackupManager::folderPreferenceKey,
                          home.workDir() + QStringLiteral("/file/Cloud"));
    addTracks(1);
    EXPECT_FALSE(manager->isICloudAvailable());
    EXPECT_FALSE(manager->createBackup());
    EXPECT_TRUE(manager->listBackups().isEmpty());
}

TEST_F(iCloudBackupManagerTest, ABackupTakenDuringWritesOpensAndHoldsWholeTransactions) {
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
        const QString before = library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks"));
        const Result<QString> made = manager->createBackup();
        ASSERT_TRUE(made) << made.errorMessage().toStdString();
        EXPECT_TRUE(DatabaseManager::validateLibraryFile(*made));
        const int copied = runSqlite3(*made, QStringLiteral("SELECT COUNT(*) FROM tracks")).toInt();
        EXPECT_GE(copied, before.toInt());
        EXPECT_EQ(copied % 10, 0) << "only whole committed transactions";
    }
    done = true;
    writer.join();
}

TEST_F(iCloudBackupManagerTest, RestoreRoundTripKeepsASafetyCopyAndTheLibraryOpen) {
    addTracks(3);
    const Result<QString> made = manager->createBackup();
    ASSERT_TRUE(made);
    addTracks(2);
    const Status restored = manager->restoreBackup({*made, {}, 0});
    ASSERT_TRUE(restored) << restored.errorMessage().toStdString();
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("3"));
    const QString safety =
        QFileInfo(library.path()).absolutePath() + QStringLiteral("/pre-restore-backup.sqlite");
    EXPECT_EQ(runSqlite3(safety, QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("5"));
    EXPECT_FALSE(QFileInfo::exists(library.path() + QStringLiteral(".restoring")));
    addTracks(1);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("4"));
}

TEST_F(iCloudBackupManagerTest, ARestoreThatCannotBeMadeChangesNothing) {
    addTracks(4);
    QFile garbage(home.workDir() + QStringLiteral("/broken.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    for (const QString& url : {home.workDir() + QStringLiteral("/missing.sqlite"), garbage.fileName()}) {
        const Status restored = manager->restoreBackup({url, {}, 0});
        EXPECT_FALSE(restored) << url.toStdString();
        EXPECT_FALSE(restored.errorMessage().isEmpty());
        EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("4"));
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(library.path()).absolutePath() +
                                   QStringLiteral("/pre-restore-backup.sqlite")));
}

TEST_F(iCloudBackupManagerTest, PerformBackupRunsOnItsQueue) {
    addTracks(1);
    manager->performBackup();
    manager->waitForBackups();
    EXPECT_EQ(manager->listBackups().size(), 1);
}
