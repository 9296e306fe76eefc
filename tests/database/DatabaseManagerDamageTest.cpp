#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "settings/iCloudBackupManager.h"
#include "shared/Preferences.h"
#include "support/HeldWriteTransaction.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A library file damaged on disk: found by the quick check, which runs after the open, or by a
// statement, reported once, never written again, kept aside byte for byte, and replaced by a backup or
// a fresh library.
namespace {

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void damageAPage(const QString& path) {
    ASSERT_TRUE(overwriteAPage(path));
}

// Damage that the quick check does not look at: the search index's own blocks.
void scrambleTheSearchIndex(const QString& path) {
    runSqlite3(path,
               QStringLiteral("UPDATE tracks_fts_data SET block = zeroblob(length(block)) WHERE id > 10"));
}

struct Damage {
    const char* name;
    void (*make)(const QString& path);
    bool foundByCheck;
};

const Damage kDamages[] = {
    {"a page overwritten", damageAPage, true},
    {"a scrambled search index", scrambleTheSearchIndex, false},
};

class DatabaseManagerDamageTest : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        preferences.setString(iCloudBackupManager::folderPreferenceKey,
                              home.workDir() + QStringLiteral("/Cloud"));
        backups = std::make_unique<iCloudBackupManager>(library.db(), preferences);
        TrackDAO dao(library.db());
        // One transaction: a commit per track would take most of the test's time.
        ASSERT_TRUE(library.db().performTransaction([&](DatabaseManager::TransactionContext&) {
            for (int i = 0; i < 1000; ++i) {
                const AudioMetadata track =
                    TestLibrary::metadata(QStringLiteral("t%1").arg(i), QStringLiteral("Song %1").arg(i));
                if (Status stored = dao.insertTrack(track); !stored) {
                    return stored;
                }
            }
            return Status::success();
        }));
        library.db().execute(
            QStringLiteral("INSERT INTO library_paths (path, date_added) VALUES ('/music', 1)"));
        ASSERT_TRUE(backups->createBackup());
        library.close();
        GetParam().make(library.path());
        damaged = digest(library.path());
    }
    // Opens the damaged file as a start of the program does, up to the moment it is found damaged.
    void openUntilFound() {
        library.reopen();
        library.db().setDamageHandler([this](const QString&) { ++reports; });
        EXPECT_FALSE(library.db().damage()) << "the check does not hold up the open";
        EXPECT_EQ(library.db().integrityCheckMilliseconds(), 0.0) << "nor does a commit at the open";
        if (GetParam().foundByCheck) {
            EXPECT_FALSE(library.db().waitForIntegrityCheck());
        } else {
            EXPECT_TRUE(library.db().waitForIntegrityCheck());
            TrackDAO(library.db()).searchTracks(QStringLiteral("Song"), 10);
        }
        EXPECT_EQ(reports, 1);
        ASSERT_TRUE(library.db().damage());
        EXPECT_FALSE(library.db().openError());
    }
    QStringList asideFiles() const {
        QStringList files;
        const QDir folder(library.dirPath());
        for (const QString& name : folder.entryList({QStringLiteral("Velmora.sqlite.damaged-*")})) {
            if (!name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-shm"))) {
                files << folder.filePath(name);
            }
        }
        return files;
    }

    TempHome home;
    TestLibrary library;
    Preferences preferences{home.configHome() + QStringLiteral("/preferences.json")};
    std::unique_ptr<iCloudBackupManager> backups;
    QByteArray damaged;
    std::atomic<int> reports{0};
};

} // namespace

TEST_P(DatabaseManagerDamageTest, NothingIsWrittenToTheDamagedFileOnceFound) {
    openUntilFound();
    EXPECT_FALSE(library.db().execute(QStringLiteral("UPDATE tracks SET play_count = 9")));
    EXPECT_FALSE(TrackDAO(library.db()).insertTrack(TestLibrary::metadata("new", "New")));
    EXPECT_EQ(reports, 1) << "reported once";
    library.close();
    EXPECT_EQ(digest(library.path()), damaged);
}

TEST_P(DatabaseManagerDamageTest, AWriteBeforeTheCheckWaitsForItAndIsRefused) {
    library.reopen();
    library.db().setDamageHandler([this](const QString&) { ++reports; });
    library.db().checkIntegrityInBackground();
    // Whether the check is still running or not started, the commit waits for its verdict.
    const Status written = library.db().execute(QStringLiteral("UPDATE library_paths SET date_added = 2"));
    if (GetParam().foundByCheck) {
        EXPECT_FALSE(written);
        EXPECT_FALSE(library.db().waitForIntegrityCheck());
        EXPECT_EQ(reports, 1);
        EXPECT_TRUE(library.db().damage());
        library.close();
        EXPECT_EQ(digest(library.path()), damaged);
    } else {
        EXPECT_TRUE(written) << "a sound check lets writes through";
        EXPECT_TRUE(library.db().waitForIntegrityCheck());
        EXPECT_EQ(reports, 0);
    }
}

TEST_P(DatabaseManagerDamageTest, TheLatestBackupReplacesItAndTheDamagedFileIsKeptAside) {
    openUntilFound();
    const QList<BackupInfo> made = backups->listBackups();
    ASSERT_EQ(made.size(), 1);
    const auto aside = library.db().restoreDamagedLibrary(made.first().url);
    ASSERT_TRUE(aside) << aside.errorMessage().toStdString();
    EXPECT_EQ(asideFiles(), QStringList{aside.value()});
    EXPECT_EQ(digest(aside.value()), damaged);
    EXPECT_FALSE(library.db().damage());
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("1000"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Song'")),
              QStringLiteral("1000"));
    EXPECT_TRUE(TrackDAO(library.db()).insertTrack(TestLibrary::metadata("new", "New")));
}

TEST_P(DatabaseManagerDamageTest, AFreshLibraryKeepsTheFoldersAndTheDamagedFileAside) {
    openUntilFound();
    const auto aside = library.db().startFreshLibrary({QStringLiteral("/more")});
    ASSERT_TRUE(aside) << aside.errorMessage().toStdString();
    EXPECT_EQ(digest(aside.value()), damaged);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT group_concat(path) FROM (SELECT path FROM library_paths "
                                            "ORDER BY path)")),
              QStringLiteral("/more,/music"));
    EXPECT_TRUE(TrackDAO(library.db()).insertTrack(TestLibrary::metadata("new", "New")));
    // A second damage later is set aside under a name of its own.
    library.close();
    damageAPage(library.path());
    library.reopen();
    EXPECT_FALSE(library.db().waitForIntegrityCheck());
    ASSERT_TRUE(library.db().damage());
    ASSERT_TRUE(library.db().startFreshLibrary());
    EXPECT_EQ(asideFiles().size(), 2);
    EXPECT_EQ(digest(aside.value()), damaged);
}

TEST_P(DatabaseManagerDamageTest, ABackupThatIsNotSoundIsRefusedAndNothingMoves) {
    openUntilFound();
    const QString bad = home.workDir() + QStringLiteral("/bad.sqlite");
    ASSERT_TRUE(QFile::copy(backups->listBackups().value(0).url, bad));
    damageAPage(bad);
    EXPECT_FALSE(library.db().restoreDamagedLibrary(bad));
    EXPECT_EQ(digest(library.path()), damaged);
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_TRUE(library.db().damage());
}

INSTANTIATE_TEST_SUITE_P(Damages, DatabaseManagerDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) {
                             return info.index == 0 ? "PageOverwritten" : "SearchIndexScrambled";
                         });

namespace {
// Damage that only a statement finds, met by the main thread, which reads on a connection of its own.
class DatabaseManagerMainThreadDamageTest : public DatabaseManagerDamageTest {};
} // namespace

TEST_P(DatabaseManagerMainThreadDamageTest, IsNotedOnceAndTheRestoredFileIsReadAfterwards) {
    library.reopen();
    library.db().setDamageHandler([this](const QString&) { ++reports; });
    ASSERT_TRUE(library.db().waitForIntegrityCheck());
    // A prefix search reads the scrambled blocks (a whole word is found in the intact ones).
    const QString search = QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'song*'");
    EXPECT_TRUE(library.scalar(search).isEmpty());
    // Noted on the queue, after the read: the next write waits behind it and is refused.
    EXPECT_FALSE(library.db().execute(QStringLiteral("UPDATE tracks SET play_count = 9")));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(library.db().damage());
    EXPECT_TRUE(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")).isEmpty()) << "nothing read after";
    EXPECT_EQ(reports, 1) << "reported once";

    const auto aside = library.db().restoreDamagedLibrary(backups->listBackups().value(0).url);
    ASSERT_TRUE(aside) << aside.errorMessage().toStdString();
    EXPECT_EQ(digest(aside.value()), damaged);
    EXPECT_EQ(library.scalar(search), QStringLiteral("1000"));
}

// The main thread passes the queue on the read connection while another thread's transaction holds
// it, as an import's does, and meets the damage there: noted once, on the queue after that transaction,
// whose commit is refused; the file stays as it was and the reads go through the queue from then on.
TEST_P(DatabaseManagerMainThreadDamageTest, MetOnTheReadConnectionDuringAnotherThreadsTransaction) {
    library.reopen();
    library.db().setDamageHandler([this](const QString&) { ++reports; });
    ASSERT_TRUE(library.db().waitForIntegrityCheck());
    const QString count = QStringLiteral("SELECT COUNT(*) FROM tracks");
    const QString search = QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'song*'");
    bool committed = true;
    {
        HeldWriteTransaction held(library.db());
        EXPECT_EQ(library.scalar(count), QStringLiteral("1000")) << "the read connection answers at once";
        // The damaged read falls back to the queue and waits there for the transaction.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            committed = held.releaseAndCommit();
        });
        EXPECT_TRUE(library.scalar(search).isEmpty());
        releaser.join();
        EXPECT_TRUE(held.releasedInTime());
    }
    EXPECT_FALSE(committed) << "a commit reached the damaged file";
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(library.db().damage());
    EXPECT_TRUE(library.scalar(count).isEmpty()) << "read on the read connection after the damage";
    EXPECT_FALSE(library.db().execute(QStringLiteral("UPDATE tracks SET play_count = 9")));
    EXPECT_EQ(reports, 1) << "reported once";

    const auto aside = library.db().restoreDamagedLibrary(backups->listBackups().value(0).url);
    ASSERT_TRUE(aside) << aside.errorMessage().toStdString();
    EXPECT_EQ(digest(aside.value()), damaged);
    EXPECT_EQ(runSqlite3(aside.value(), QStringLiteral("SELECT COUNT(*) FROM playlists")),
              QStringLiteral("0"));
    EXPECT_EQ(library.scalar(search), QStringLiteral("1000"));
    // The restored file takes commits again.
    EXPECT_TRUE(library.db().execute(QStringLiteral("UPDATE tracks SET play_count = 9")));
}

INSTANTIATE_TEST_SUITE_P(FoundByAStatement, DatabaseManagerMainThreadDamageTest, ::testing::Values(kDamages[1]),
                         [](const auto&) { return "SearchIndexScrambled"; });
