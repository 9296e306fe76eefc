/*
 * Compares the verdict and version that LibrarySchemaCheck reads from a closed file with what
 * happens when the same file is really opened. One test alters a fresh library with SQL and, where
 * the verdict is usable, reopens it and expects a clean upgrade with its tracks intact. The other
 * feeds the check files that are empty, plain text, cut short or absent, to tell a damaged
 * database from something that never was one.
 */
#include "database/LibrarySchemaCheck.h"

#include "database/DatabaseSchema.h"
#include "support/LogCapture.h"
#include "support/TestLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The check agrees with the opening: a file it passes opens without a schema error, and the files it
// refuses are those the opening cannot bring up to date. Each case changes a real library with sqlite3.
namespace {

struct Case {
    const char* name;
    const char* sql; // run on a closed library of two tracks
    LibrarySchemaCheck::Verdict verdict;
    // No value means that no version can be told, which is what a file without a tracks table
    // gives.
    std::optional<std::int64_t> version;
};

// Without a version table the columns decide: a tracks table with lyrics counts as the current
// version, one without as 0. A version that is no number also reads as 0. The verdict is separate
// from the version: a library missing a base column still reports the current version but is
// refused. In the multi-statement case the triggers go before the column, because SQLite will not
// drop a column that a trigger still refers to.
const Case kCases[] = {
    {"as made", "", LibrarySchemaCheck::Verdict::usable, DatabaseSchema::currentVersion},
    {"older version", "UPDATE schema_version SET version = 2", LibrarySchemaCheck::Verdict::usable, 2},
    {"no version table, lyrics column", "DROP TABLE schema_version", LibrarySchemaCheck::Verdict::usable,
     DatabaseSchema::currentVersion},
    {"no version table, no first-migration columns",
     "DROP TABLE schema_version; DROP TABLE tracks_fts; DROP TRIGGER IF EXISTS tracks_ai; "
     "DROP TRIGGER IF EXISTS tracks_ad; DROP TRIGGER IF EXISTS tracks_au; "
     "ALTER TABLE tracks DROP COLUMN lyrics",
     LibrarySchemaCheck::Verdict::usable, 0},
    {"a table the opening makes", "DROP TABLE external_playlist_tracks", LibrarySchemaCheck::Verdict::usable,
     DatabaseSchema::currentVersion},
    {"version not a number", "UPDATE schema_version SET version = 'x'", LibrarySchemaCheck::Verdict::usable,
     0},
    {"newer version", "UPDATE schema_version SET version = 1000", LibrarySchemaCheck::Verdict::newerVersion,
     1000},
    {"no tracks", "DROP TABLE tracks_fts; DROP TABLE tracks", LibrarySchemaCheck::Verdict::notALibrary,
     std::nullopt},
    {"a base column missing", "ALTER TABLE albums DROP COLUMN artwork_path",
     LibrarySchemaCheck::Verdict::notALibrary, DatabaseSchema::currentVersion},
    {"a first-migration column missing", "ALTER TABLE tracks DROP COLUMN bit_depth",
     LibrarySchemaCheck::Verdict::notALibrary, DatabaseSchema::currentVersion},
};

TEST(LibrarySchemaCheckTest, AgreesWithWhatTheOpeningCanBringUpToDate) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestLibrary library;
        library.addTrack(QStringLiteral("a"), QStringLiteral("A"));
        library.addTrack(QStringLiteral("b"), QStringLiteral("B"));
        // The check works on the file by its path, so the library's own connection is closed
        // before the file is changed and examined.
        library.close();
        // Tests the first character: the empty string of the "as made" case skips the sqlite3 run
        // and leaves the library as created.
        if (*c.sql) {
            runSqlite3(library.path(), QString::fromLatin1(c.sql));
        }
        EXPECT_EQ(LibrarySchemaCheck::check(library.path()), c.verdict);
        EXPECT_EQ(LibrarySchemaCheck::storedVersion(library.path()), c.version);
        if (c.verdict != LibrarySchemaCheck::Verdict::usable) {
            continue;
        }
        // Has to exist before reopen() to catch the messages of the opening itself.
        LogCapture log;
        library.reopen();
        EXPECT_FALSE(library.db().openError());
        EXPECT_FALSE(library.db().migrationError());
        EXPECT_TRUE(log.linesWith(QStringLiteral("failed")).isEmpty())
            << log.lines().join('\n').toStdString();
        // Also holds for the cases that started at version 2 or 0, so the opening really migrated
        // them.
        EXPECT_EQ(library.db().currentSchemaVersion(), DatabaseSchema::currentVersion);
        EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("2"));
    }
}

TEST(LibrarySchemaCheckTest, TellsAFileThatIsNoDatabaseFromADamagedOne) {
    QTemporaryDir dir;
    TestLibrary library;
    // Enough rows that half of the file is still a sizeable piece of a database.
    for (int i = 0; i < 200; ++i) {
        library.addTrack(QStringLiteral("t%1").arg(i), QStringLiteral("Title %1").arg(i));
    }
    library.close();
    QFile source(library.path());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    // The text is 16 bytes repeated 300 times, 4800 in all, so it is longer than SQLite's 100-byte
    // header and must be refused for its content, not its length. The cut file keeps that header
    // but has lost later pages, which makes it damaged and not a foreign file.
    const struct {
        const char* name;
        QByteArray bytes;
        LibrarySchemaCheck::Verdict verdict;
    } files[] = {
        {"empty", {}, LibrarySchemaCheck::Verdict::notALibrary},
        {"text", QByteArray("just some notes\n").repeated(300), LibrarySchemaCheck::Verdict::notALibrary},
        {"cut in half", whole.left(whole.size() / 2), LibrarySchemaCheck::Verdict::damaged},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        // Flushes the buffered bytes to disk before the check reads the path.
        out.close();
        EXPECT_EQ(LibrarySchemaCheck::check(path), file.verdict);
    }
    EXPECT_EQ(LibrarySchemaCheck::check(dir.filePath(QStringLiteral("absent"))),
              LibrarySchemaCheck::Verdict::missing);
    // A directory exists at this path but is no file, and counts as missing too.
    EXPECT_EQ(LibrarySchemaCheck::check(dir.path()), LibrarySchemaCheck::Verdict::missing);
}

} // namespace
