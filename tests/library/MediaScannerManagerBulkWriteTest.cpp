#include "library/MediaScannerManager.h"

#include "database/TrackDAO.h"
#include "support/LibraryFolderFixture.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// What the scan's faster writing must leave as a plain one would: a first import into an empty library
// ends with every index, trigger and connection setting of the schema, and a rescan that stamps many
// unchanged files with the update trigger lifted keeps the search index exactly in step with the rows.
namespace {

using LibraryFolderFixture::fixtureFlac;
using LibraryFolderFixture::settleDates;

class MediaScannerManagerBulkWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtureFlac().isEmpty());
        music = home.workDir() + QStringLiteral("/Music");
        MediaScannerManager::Options options;
        options.requestBackup = [] {};
        options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
        options.scanAtCreation = false;
        scanner = std::make_unique<MediaScannerManager>(library.db(), options);
    }
    void put(const QString& path, const QString& source = fixtureFlac()) {
        ASSERT_TRUE(LibraryFolderFixture::put(path, source)) << path.toStdString();
    }
    void scan() {
        scanner->startScan();
        scanner->waitForScans();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Every index, trigger and table definition as stored.
    static QString schemaOf(TestLibrary& db) {
        return db.scalar(QStringLiteral("SELECT group_concat(type || ' ' || name || ': ' || IFNULL(sql, ''), "
                                        "char(10)) FROM (SELECT * FROM sqlite_master ORDER BY type, name)"));
    }
    // "ok" when the full-text index holds exactly what a rebuild from the rows would: every term of
    // every row, column and position (the index's own check does not compare it with the rows).
    QString searchIndexCheck() {
        (void)library.db().execute(QStringLiteral(
            "CREATE VIRTUAL TABLE IF NOT EXISTS temp.terms USING fts5vocab(main, tracks_fts, instance)"));
        const QString terms = QStringLiteral(
            "SELECT group_concat(term || ' ' || doc || ' ' || col || ' ' || offset, char(10)) FROM "
            "(SELECT * FROM temp.terms ORDER BY term, doc, col, offset)");
        const QString before = library.scalar(terms);
        (void)library.db().execute(QStringLiteral("INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild')"));
        return before == library.scalar(terms) && !before.isEmpty() ? QStringLiteral("ok")
                                                                    : QStringLiteral("differs");
    }
    QString matches(const QString& word) {
        return library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH ?"),
                              {word});
    }

    TempHome home;
    TestLibrary library;
    QString music;
    std::unique_ptr<MediaScannerManager> scanner;
};

} // namespace

TEST_F(MediaScannerManagerBulkWriteTest, AFirstImportEndsWithTheSchemaAndSettingsOfAFreshLibrary) {
    TestLibrary fresh;
    const QString freshSchema = schemaOf(fresh);
    const QString synchronous = library.scalar(QStringLiteral("PRAGMA synchronous"));
    const QString checkpoint = library.scalar(QStringLiteral("PRAGMA wal_autocheckpoint"));
    for (int i = 0; i < 620; ++i) {
        put(music + QStringLiteral("/Album%1/t%2.flac").arg(i / 100).arg(i));
    }
    scanner->addLibraryPath(music, false);
    scan();

    ASSERT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("620"));
    EXPECT_EQ(schemaOf(library), freshSchema);
    EXPECT_EQ(library.scalar(QStringLiteral("PRAGMA synchronous")), synchronous);
    EXPECT_EQ(library.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")), checkpoint);
    EXPECT_EQ(searchIndexCheck(), QStringLiteral("ok"));
    EXPECT_EQ(matches(QStringLiteral("Tone")), QStringLiteral("620"));
    // The planner finds the indexes again.
    EXPECT_TRUE(library.sqlite3(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM tracks WHERE album_id = 1"))
                    .contains(QStringLiteral("idx_tracks_album_id")));
}

TEST_F(MediaScannerManagerBulkWriteTest, ARescanStampingManyFilesKeepsTheSearchIndexExact) {
    for (int i = 0; i < 12; ++i) {
        put(music + QStringLiteral("/A/a%1.flac").arg(i));
        put(music + QStringLiteral("/B/b%1.flac").arg(i));
    }
    scanner->addLibraryPath(music, false);
    scan();
    const QString schema = schemaOf(library);
    ASSERT_TRUE(library.db().execute(
        QStringLiteral("CREATE TEMP TABLE first_scan AS SELECT MAX(last_scan_time) AS stamp FROM tracks")));
    settleDates();

    // One file retitled the way tag editors save, one added: folder A's other eleven are stamped only.
    put(music + QStringLiteral("/A/.part"), fixtureFlac(QStringLiteral("Retitled")));
    QFile::remove(music + QStringLiteral("/A/a3.flac"));
    QFile::rename(music + QStringLiteral("/A/.part"), music + QStringLiteral("/A/a3.flac"));
    put(music + QStringLiteral("/A/new.flac"), fixtureFlac(QStringLiteral("Newcomer")));
    scan();

    EXPECT_EQ(schemaOf(library), schema) << "the update trigger is back as it was";
    EXPECT_EQ(searchIndexCheck(), QStringLiteral("ok"));
    EXPECT_EQ(matches(QStringLiteral("Retitled")), QStringLiteral("1"));
    EXPECT_EQ(matches(QStringLiteral("Newcomer")), QStringLiteral("1"));
    EXPECT_EQ(matches(QStringLiteral("Tone")), QStringLiteral("23"));
    const QString changedFolder = QStringLiteral(" FROM tracks WHERE file_path LIKE '%/A/%' AND "
                                                 "last_scan_time > (SELECT stamp FROM temp.first_scan)");
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*)") + changedFolder), QStringLiteral("13"))
        << "every file of the changed folder carries this scan's stamp";
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(DISTINCT last_scan_time)") + changedFolder),
              QStringLiteral("1"));

    // Later edits still reach the search index through the trigger.
    TrackDAO dao(library.db());
    const auto id = library.scalar(QStringLiteral("SELECT id FROM tracks WHERE file_path = ?"),
                                   {music + QStringLiteral("/B/b5.flac")});
    TrackTagChanges changes;
    changes.title = QStringLiteral("Edited");
    ASSERT_TRUE(dao.updateTrackTags(id.toLongLong(), changes));
    EXPECT_EQ(matches(QStringLiteral("Edited")), QStringLiteral("1"));
    EXPECT_EQ(searchIndexCheck(), QStringLiteral("ok"));
}
