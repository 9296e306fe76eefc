/*
 * Checks that a background fold moves rows from SQLite's write-ahead log into the database file
 * while the library stays open. The size of the main file shows whether a fold has run: small
 * before, over 11 MiB after. hold() both waits for a running fold and blocks new ones until
 * release(), so the tests call it before they measure.
 */
#include "database/BackgroundLogFold.h"
#include "database/DatabaseManager.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A library whose last 12 MB of rows are still only in its write-ahead log, as a bulk import leaves it.
class BackgroundLogFoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db.emplace(file);
        ASSERT_FALSE(db->openError());
        // Must come before the insert: SQLite's automatic checkpoint would otherwise copy the rows
        // into the file by itself.
        ASSERT_TRUE(db->execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE filler (x BLOB)")));
        // 3000 blobs of 4000 bytes are 12,000,000 bytes, about 11.4 MiB, hence the 11 MiB bound in
        // the tests.
        ASSERT_TRUE(
            db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < 3000) INSERT INTO filler SELECT randomblob(4000) FROM n")));
        ASSERT_LT(fileSize(), 4 * kMiB) << "the rows are in the log only";
    }
    qint64 fileSize() const { return QFileInfo(file).size(); }
    std::int64_t rows() {
        return db->query(QStringLiteral("SELECT COUNT(*) AS n FROM filler"))
            .value(0)
            .value(QStringLiteral("n"))
            .integer()
            .value_or(-1);
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Velmora.sqlite"));
    // Declared after dir so that it is destroyed first and the database closes before its folder
    // is removed.
    std::optional<DatabaseManager> db;
};

} // namespace

TEST_F(BackgroundLogFoldTest, AFoldCopiesTheLoggedRowsIntoTheFileBesideTheOpenLibrary) {
    BackgroundLogFold fold(file);
    fold.start();
    fold.hold(); // waits for it

    EXPECT_GT(fileSize(), 11 * kMiB);
    EXPECT_EQ(rows(), 3000);
    // The library's own connection still writes and commits after it.
    EXPECT_TRUE(db->execute(QStringLiteral("INSERT INTO filler VALUES (x'00')")));
    EXPECT_EQ(rows(), 3001);
}

TEST_F(BackgroundLogFoldTest, NoFoldStartsWhileHeldAndOneDoesOnceReleased) {
    BackgroundLogFold fold(file);
    fold.hold();
    fold.start();
    // Had start() begun a fold despite the hold, this would wait for it, so the size check cannot
    // pass merely by being early.
    fold.hold();
    EXPECT_LT(fileSize(), 4 * kMiB) << "held while the file is replaced or closed";

    fold.release();
    fold.start();
    fold.hold();
    EXPECT_GT(fileSize(), 11 * kMiB);
}
