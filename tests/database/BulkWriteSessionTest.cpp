#include "database/BulkWriteSession.h"
#include "database/DatabaseManager.h"
#include "database/SqliteConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// A library file with 12 MB of rows beside its tables: more than the connection's cache holds between
// scans, less than a scan's writes keep.
class BulkWriteSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db.emplace(dir.filePath(QStringLiteral("Velmora.sqlite")));
        ASSERT_FALSE(db->openError());
        ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE filler (x BLOB)")));
        ASSERT_TRUE(
            db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < 3000) INSERT INTO filler SELECT randomblob(4000) FROM n")));
    }

    // Every page of the rows read through the queue's connection; SQLite's memory in use after it.
    std::int64_t memoryAfterReadingAll() {
        (void)db->perform(
            [this] { return db->queryOnQueue(QStringLiteral("SELECT sum(length(x)) FROM filler")); });
        return SqliteConnection::processMemoryInUse();
    }

    std::int64_t cacheSize() {
        return db
            ->perform([this] {
                return db->queryOnQueue(QStringLiteral("PRAGMA cache_size"))
                    .value(0)
                    .value(QStringLiteral("cache_size"))
                    .integer();
            })
            .value_or(0);
    }

    QTemporaryDir dir;
    std::optional<DatabaseManager> db;
};

TEST_F(BulkWriteSessionTest, AScanKeepsTheRowsItTouchesInMemoryOnlyWhileItWrites) {
    const std::int64_t between = cacheSize();
    EXPECT_LT(memoryAfterReadingAll(), 8 * kMiB) << "the cache between scans holds a few megabytes";
    {
        const BulkWriteSession session(*db, false);
        EXPECT_LT(cacheSize(), between);
        EXPECT_GT(memoryAfterReadingAll(), 11 * kMiB) << "a scan's writes keep what they read";
    }
    EXPECT_EQ(cacheSize(), between);
    EXPECT_LT(SqliteConnection::processMemoryInUse(), 8 * kMiB) << "the pages go when the scan ends";
    EXPECT_LT(memoryAfterReadingAll(), 8 * kMiB);
}

} // namespace
