/*
 * Checks what opening a SQLite library file does to that file, and how the manager's calls report
 * success and failure. The upgrade tests share one path: a file is put into an older or broken
 * shape through the sqlite3 shell, the manager opens it and migrates it, and the outcome is read
 * through the manager or, once that is closed, through the shell. An upgrade must end at version 6
 * or leave the last good version whole with migrationError set. The later tests cover value
 * mapping, binding, integer lists, transactions and the queue that statements run on, which a
 * block already on it must not wait for.
 */
#include "database/DatabaseManager.h"
#include "database/DatabaseSchema.h"
#include "database/TrackDAO.h"
#include "support/TestLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the order of the search results, so a comparison with a list of titles checks the ranking
// as well as the hits.
QStringList titles(const QList<Track>& tracks) {
    QStringList result;
    for (const Track& t : tracks) {
        result << t.title;
    }
    return result;
}

// Lists the tables a current file must hold, apart from tracks_fts, which expectedTables adds. A
// new table in the schema has to be entered here too.
const char* const kTables[] = {"albums",
                               "artists",
                               "composers",
                               "external_playlist_tracks",
                               "external_tracks",
                               "genres",
                               "lastfm_scrobble_queue",
                               "library_paths",
                               "play_history",
                               "playlist_tracks",
                               "playlists",
                               "schema_version",
                               "tracks"};

const char* const kTrackColumns =
    "id,title,title_sort,artist_id,artist_name,album_id,album_title,album_artist_name,track_number,disc_"
    "number,"
    "year,genre_id,genre_name,composer_id,composer_name,duration,bitrate,sample_rate,file_path,file_size,"
    "date_added,date_modified,last_played,play_count,rating,is_favorite,has_artwork,lyrics,replay_gain_track,"
    "replay_gain_album,channel_count,format_name,bit_depth,start_time,end_time,last_scan_time";

// Sorted by name, because the query it is compared with sorts that way. A new index belongs at its
// alphabetical place, not at the end.
const char* const kIndexes =
    "idx_albums_artist_id,idx_albums_date_added,idx_albums_search,idx_albums_title_sort,idx_albums_year,"
    "idx_artists_name_sort,idx_artists_search,"
    "idx_play_history_completed_played_at_track,idx_play_history_played_at,idx_play_history_track_played_at,"
    "idx_playlist_tracks_playlist_id,idx_playlist_tracks_position,idx_playlist_tracks_track_id,"
    "idx_tracks_album_id,idx_tracks_album_order,idx_tracks_artist_id,idx_tracks_composer_id,idx_tracks_date_"
    "added,"
    "idx_tracks_favorite_title,idx_tracks_file_path,idx_tracks_genre_id,idx_tracks_genre_name,idx_tracks_"
    "last_played,"
    "idx_tracks_play_count,idx_tracks_title_sort,idx_tracks_year";

// Leaves out SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT brings, and the
// tables FTS5 keeps behind tracks_fts. The underscore in LIKE stands for one character, so
// 'tracks_fts_%' needs something after the name and tracks_fts itself stays in. The inner SELECT
// sorts first, so that group_concat joins the names in that order.
QString userTables(const QString& file) {
    return runSqlite3(file,
                      "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                      "'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'tracks_fts_%' ORDER BY name)");
}

QString expectedTables() {
    QStringList names;
    for (const char* t : kTables) {
        names << t;
    }
    names << "tracks_fts";
    // Sorting here matches the ORDER BY name of userTables, whatever order the names were put in.
    // Both compare lower-case ASCII names by character code, so an underscore comes before a
    // letter: playlist_tracks stands before playlists.
    names.sort();
    return names.join(',');
}

TEST(DatabaseManagerTest, AFreshFileHasTheWholeSchemaInWalModeAtVersionSix) {
    TestLibrary lib;
    ASSERT_FALSE(lib.db().openError());
    ASSERT_FALSE(lib.db().migrationError());
    // The manager lets go of the file before the shell reads it, so the checks below see what is
    // on disk and not the state of an open connection.
    lib.close();

    // WAL mode is recorded in the database file itself, which is why another connection can still
    // see it after the close.
    EXPECT_EQ(lib.sqlite3("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(lib.sqlite3("SELECT version FROM schema_version"), "6");
    // The version is one row that gets replaced. A migration that inserted a row per step would
    // leave several, and reading the version would become ambiguous.
    EXPECT_EQ(lib.sqlite3("SELECT count(*) FROM schema_version"), "1");
    EXPECT_EQ(userTables(lib.path()), expectedTables());
    EXPECT_EQ(lib.sqlite3("SELECT group_concat(name, ',') FROM pragma_table_info('tracks')"), kTrackColumns);
    // The name filter passes over the sqlite_autoindex entries that SQLite makes by itself for
    // UNIQUE columns.
    EXPECT_EQ(lib.sqlite3("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                          "'index' AND name LIKE 'idx_%' ORDER BY name)"),
              kIndexes);
    EXPECT_EQ(lib.sqlite3("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                          "'trigger' ORDER BY name)"),
              "tracks_ad,tracks_ai,tracks_au");
    EXPECT_TRUE(lib.sqlite3("SELECT sql FROM sqlite_master WHERE name = 'tracks_fts'").contains("fts5"));
    EXPECT_TRUE(
        lib.sqlite3("SELECT sql FROM sqlite_master WHERE name = 'tracks_fts'").contains("prefix='1 2 3'"));
    // Every id column autoincrements; foreign keys cascade where entries belong to their owner.
    EXPECT_TRUE(
        lib.sqlite3(".schema playlist_tracks").contains("REFERENCES playlists(id) ON DELETE CASCADE"));
    EXPECT_TRUE(lib.sqlite3(".schema artists").contains("id INTEGER PRIMARY KEY AUTOINCREMENT"));
}

// Compares the whole schema text and the row count from before and after a second opening, so a
// step that ran twice or rebuilt a table differently would show up even with the version still at
// 6.
TEST(DatabaseManagerTest, ASecondStartChangesNothing) {
    TestLibrary lib;
    ASSERT_TRUE(TrackDAO(lib.db()).insertTrack(TestLibrary::metadata("a", "Song")));
    lib.close();
    const QString schema = lib.sqlite3(".schema");
    const QString rows = lib.sqlite3("SELECT count(*) FROM tracks");
    lib.reopen();
    EXPECT_FALSE(lib.db().migrationError());
    lib.close();
    EXPECT_EQ(lib.sqlite3(".schema"), schema);
    EXPECT_EQ(lib.sqlite3("SELECT count(*) FROM tracks"), rows);
    EXPECT_EQ(lib.sqlite3("SELECT version FROM schema_version"), "6");
}

TEST(DatabaseManagerTest, AFileOfANewerVersionOpensWithoutMigrating) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Velmora.sqlite");
    // Version 7 is one above the current 6. The file holds no other table, so the insert into
    // tracks further down can pass only if opening creates the base tables whatever version it
    // finds.
    runSqlite3(file, "CREATE TABLE schema_version (version INTEGER NOT NULL DEFAULT 0);"
                     "INSERT INTO schema_version VALUES (7);");
    {
        // The inner scope destroys the manager before the shell looks at the file.
        DatabaseManager db(file);
        EXPECT_FALSE(db.openError());
        EXPECT_EQ(db.currentSchemaVersion(), 7);
        // No migration ran: the columns of step 1 and the full-text table are absent, and writes still work.
        EXPECT_TRUE(
            db.execute("INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, "
                       "date_modified) VALUES ('t', 't', 1.0, '/x', 1, 0.0, 0.0)"));
    }
    // Opening must not write the program's own lower number over the newer one, or the newer
    // program would later run its steps a second time.
    EXPECT_EQ(runSqlite3(file, "SELECT version FROM schema_version"), "7");
    EXPECT_EQ(runSqlite3(file, "SELECT count(*) FROM pragma_table_info('tracks') WHERE name = 'lyrics'"),
              "0");
    EXPECT_EQ(runSqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = 'tracks_fts'"), "0");
    EXPECT_EQ(runSqlite3(file, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "0");
}

// SQLite refuses to add a column that already exists, so step 1 has to get past lyrics and still
// add the others. Without a version row the file must be taken through the steps from the start.
TEST(DatabaseManagerTest, ALegacyFileWithLyricsButNoVersionEndsCurrentAndStoresSearchableTracks) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Velmora.sqlite");
    // Columns added before versions were kept: lyrics is there, the rest of step 1 and the index are not.
    runSqlite3(file,
               "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
               "title_sort TEXT NOT NULL, artist_id INTEGER, artist_name TEXT, album_id INTEGER, "
               "album_title TEXT, album_artist_name TEXT, track_number INTEGER, disc_number INTEGER, "
               "year INTEGER, genre_id INTEGER, genre_name TEXT, composer_id INTEGER, composer_name TEXT, "
               "duration REAL NOT NULL, bitrate INTEGER, sample_rate INTEGER, file_path TEXT NOT NULL "
               "UNIQUE, file_size INTEGER NOT NULL, date_added REAL NOT NULL, date_modified REAL NOT NULL, "
               "last_played REAL, play_count INTEGER DEFAULT 0, rating INTEGER, is_favorite INTEGER "
               "DEFAULT 0, has_artwork INTEGER DEFAULT 0, lyrics TEXT);"
               "INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, "
               "date_modified) VALUES ('Older Song', 'older song', 10.0, '/old.mp3', 5, 1.0, 1.0);");
    {
        DatabaseManager db(file);
        EXPECT_FALSE(db.openError());
        EXPECT_FALSE(db.migrationError());
        EXPECT_EQ(db.currentSchemaVersion(), 6);
        TrackDAO tracks(db);
        // This insert fires the new triggers, so it also proves that the columns and the full-text
        // table they rely on are in place.
        ASSERT_TRUE(tracks.insertTrack(TestLibrary::metadata("new", "Newer Song")));
        EXPECT_EQ(tracks.getTrackCount(), 2);
        // The rows that were there before are indexed too, not only the new one.
        EXPECT_EQ(db.query("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH 'older'").size(), 1);
        // The search word is lower case and the title is not: the FTS5 tokenizer folds case, so
        // 'newer' finds 'Newer Song'.
        EXPECT_EQ(db.query("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH 'newer'").size(), 1);
    }
    // The old table was created with 28 columns and step 1 adds the 8 from replay_gain_track to
    // last_scan_time, which makes 36.
    EXPECT_EQ(runSqlite3(file, "SELECT count(*) FROM pragma_table_info('tracks')"), "36");
    EXPECT_EQ(runSqlite3(file, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "3");
}

TEST(DatabaseManagerTest, AFailingMigrationIsRolledBackAndKeepsThePreviousVersion) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Velmora.sqlite");
    // Version 2, but playlist_tracks lacks track_id, so step 3's second index cannot be made.
    runSqlite3(file, "CREATE TABLE schema_version (version INTEGER NOT NULL DEFAULT 0);"
                     "INSERT INTO schema_version VALUES (2);"
                     "CREATE TABLE playlist_tracks (playlist_id INTEGER NOT NULL, position INTEGER NOT NULL, "
                     "date_added REAL NOT NULL);");
    {
        // Opening runs step 3 at once: its index on composer_id is made, then the one that needs
        // track_id fails. Both must go, since a half-applied step would be met again at the next
        // start.
        DatabaseManager db(file);
        // A failed migration is not a failed opening. The two errors are kept apart, and the
        // connection still answers, as the version read below shows.
        EXPECT_FALSE(db.openError());
        // Fatal on purpose: the next lines dereference the optional message.
        ASSERT_TRUE(db.migrationError());
        EXPECT_TRUE(db.migrationError()->contains(file)) << db.migrationError()->toStdString();
        EXPECT_TRUE(db.migrationError()->contains("version 3"));
        EXPECT_EQ(db.currentSchemaVersion(), 2);
    }
    // The number moves only together with the changes of its step, so the next start tries step 3
    // again from version 2.
    EXPECT_EQ(runSqlite3(file, "SELECT version FROM schema_version"), "2");
    // The first index of the step was undone with it.
    EXPECT_EQ(runSqlite3(file, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_tracks_composer_id'"),
              "0");
}

// What the program wrote at version 3: the full-text table without prefix indexes, no search indexes.
void turnIntoVersionThree(TestLibrary& lib) {
    // Leaves the library closed, so callers must reopen it, and that reopening is what runs the
    // upgrade.
    lib.close();
    // The full-text table keeps no text of its own and reads it from tracks, so after being
    // created anew it matches nothing until 'rebuild' fills it. The three triggers belong to
    // tracks and survive the DROP TABLE, which is why they are not made again here.
    lib.sqlite3("DROP TABLE tracks_fts;"
                "CREATE VIRTUAL TABLE tracks_fts USING fts5(\ntitle, artist_name, album_title, genre_name,\n"
                "content='tracks', content_rowid='id'\n);"
                "INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild');"
                "DROP INDEX idx_albums_search; DROP INDEX idx_artists_search;"
                "UPDATE schema_version SET version = 3;");
}

std::int64_t addTagged(TestLibrary& lib, const QString& name, const QString& title, const QString& artist) {
    AudioMetadata m = TestLibrary::metadata(name, title);
    m.artist = artist;
    // The title goes into the album too, so a word of the title is indexed in two columns of the
    // row. Changing the title alone leaves the old word findable through the album.
    m.album = title + " Album";
    return lib.addTrack(m);
}

TEST(DatabaseManagerTest, AVersionThreeFileGetsThePrefixIndexOverItsRowsAndKeepsItFed) {
    TestLibrary lib;
    ASSERT_NE(addTagged(lib, "a", "Blue Train", "John Coltrane"), 0);
    ASSERT_NE(addTagged(lib, "b", "Giant Steps", "John Coltrane"), 0);
    turnIntoVersionThree(lib);
    // Makes sure the old index answers before the upgrade: only Blue Train has a word that begins
    // with b.
    ASSERT_EQ(lib.sqlite3("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'b*'"), "1");
    lib.reopen();
    ASSERT_FALSE(lib.db().migrationError());
    EXPECT_EQ(lib.db().currentSchemaVersion(), 6);
    EXPECT_TRUE(
        lib.scalar("SELECT sql FROM sqlite_master WHERE name = 'tracks_fts'").contains("prefix='1 2 3'"));
    // The upgrade replaces the table that the triggers write to, so all three must be there
    // afterwards or later edits would miss the new index.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                         "'trigger' ORDER BY name)"),
              "tracks_ad,tracks_ai,tracks_au");
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('idx_albums_search', "
                         "'idx_artists_search')"),
              "2");
    TrackDAO tracks(lib.db());
    // The rows stored before the upgrade are found through the new index, and later edits reach it.
    EXPECT_EQ(titles(tracks.searchTracks("g", 10)), QStringList({"Giant Steps"}));
    // Searches of one and two letters use the lengths that prefix='1 2 3' indexes. Here jo meets
    // the artist of both tracks, while g meets one title.
    EXPECT_EQ(titles(tracks.searchTracks("jo", 10)), QStringList({"Blue Train", "Giant Steps"}));
    ASSERT_NE(addTagged(lib, "c", "Naima", "John Coltrane"), 0);
    ASSERT_TRUE(
        lib.db().execute("UPDATE tracks SET title = 'Bessie''s Blues' WHERE file_path = '/music/b.flac'"));
    // One insert, one update and one delete follow the upgrade, so each of the three triggers has
    // to work on the rebuilt table for the next searches to come out right.
    ASSERT_TRUE(lib.db().execute("DELETE FROM tracks WHERE file_path = '/music/a.flac'"));
    // Without the delete trigger Blue Train would still turn up here, and without the update
    // trigger Bessie's Blues would be missing.
    EXPECT_EQ(titles(tracks.searchTracks("b", 10)), QStringList({"Bessie's Blues"}));
    EXPECT_EQ(titles(tracks.searchTracks("n", 10)), QStringList({"Naima"}));
    // FTS5 takes an insert into the column named after the table as a command, not as a row. This
    // one examines the index and makes the statement fail if it finds damage.
    EXPECT_TRUE(lib.db().execute("INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check')"));
    lib.reopen();
    EXPECT_EQ(lib.db().currentSchemaVersion(), 6);
    // The two left are Bessie's Blues and Naima, both by the same artist; Blue Train was deleted
    // above.
    EXPECT_EQ(TrackDAO(lib.db()).searchTracks("jo", 10).size(), 2) << "the upgrade runs once";
}

TEST(DatabaseManagerTest, AFailingUpgradeToFourKeepsTheVersionThreeSearchWhole) {
    TestLibrary lib;
    ASSERT_NE(addTagged(lib, "a", "Blue Train", "John Coltrane"), 0);
    turnIntoVersionThree(lib);
    // A table in the way of the step's last index, made after the full-text table was rebuilt.
    lib.sqlite3("CREATE TABLE idx_artists_search (x);");
    const QString before = lib.sqlite3("SELECT sql FROM sqlite_master WHERE name = 'tracks_fts'");
    lib.reopen();
    ASSERT_TRUE(lib.db().migrationError());
    EXPECT_TRUE(lib.db().migrationError()->contains("version 4"));
    EXPECT_EQ(lib.db().currentSchemaVersion(), 3);
    // The step had already dropped and recreated the full-text table when it failed. Getting the
    // old definition back, character for character, shows that this too is part of the
    // transaction.
    EXPECT_EQ(lib.scalar("SELECT sql FROM sqlite_master WHERE name = 'tracks_fts'"), before);
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'idx_albums_search'"), "0");
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "3");
    TrackDAO tracks(lib.db());
    EXPECT_EQ(titles(tracks.searchTracks("blu", 10)), QStringList({"Blue Train"}));
    // The library stays usable at version 3: a new track is stored, and the old triggers carry it
    // into the old index.
    ASSERT_NE(addTagged(lib, "b", "Naima", "John Coltrane"), 0);
    EXPECT_EQ(titles(tracks.searchTracks("nai", 10)), QStringList({"Naima"}));
    EXPECT_TRUE(lib.db().execute("INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check')"));
}

// A library with one track and two plays, turned by `downgrade` into the file an older version left,
// then opened again: it must end at the current version.
void openAsAnOlderFile(TestLibrary& lib, const char* downgrade) {
    // The downgrade text must set the version itself, since nothing else here lowers it. The
    // library is closed again at the end, so callers can inspect the file with the shell.
    const std::int64_t track = addTagged(lib, "a", "Blue Train", "John Coltrane");
    // A failed ASSERT returns from this helper alone, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. One play is completed and one is not, and both have to survive the
    // upgrade.
    ASSERT_TRUE(lib.db().execute("INSERT INTO play_history (track_id, played_at, completed) VALUES "
                                 "(?, 100.0, 1), (?, 200.0, 0)",
                                 {track, track}));
    lib.close();
    lib.sqlite3(QString::fromUtf8(downgrade));
    lib.reopen();
    ASSERT_FALSE(lib.db().migrationError());
    EXPECT_EQ(lib.db().currentSchemaVersion(), DatabaseSchema::currentVersion);
    lib.close();
}

// A version 4 file keeps its plays; its index of completed plays by time gives way to one that also
// holds the track id, so the statistics count plays per track without reading the rows.
TEST(DatabaseManagerTest, AVersionFourFileGetsThePlayIndexWithTheTrackId) {
    TestLibrary lib;
    ASSERT_NO_FATAL_FAILURE(openAsAnOlderFile(lib, "DROP INDEX idx_play_history_completed_played_at_track;"
                                                   "CREATE INDEX idx_play_history_completed_played_at ON "
                                                   "play_history(completed, played_at);"
                                                   "UPDATE schema_version SET version = 4;"));
    // The pattern fits the old name as well as the new one, so a single name in the answer proves
    // that the old index was dropped.
    EXPECT_EQ(lib.sqlite3("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                          "type = 'index' AND name LIKE 'idx_play_history_completed%')"),
              "idx_play_history_completed_played_at_track");
    // SQLite reports a COVERING INDEX when the index alone supplies every column the statement
    // reads. With the version 4 index, track_id would still have to come from the table.
    EXPECT_TRUE(lib.sqlite3("EXPLAIN QUERY PLAN SELECT track_id FROM play_history WHERE completed = 1 AND "
                            "played_at >= 50")
                    .contains("COVERING INDEX idx_play_history_completed_played_at_track"));
    EXPECT_EQ(lib.sqlite3("SELECT count(*) FROM play_history"), "2");
}

TEST(DatabaseManagerTest, AVersionFiveFileGetsThePlayAndFavouriteIndexesThatHoldWhatTheirReadsOrderBy) {
    TestLibrary lib;
    ASSERT_NO_FATAL_FAILURE(openAsAnOlderFile(lib, "DROP INDEX idx_play_history_track_played_at;"
                                                   "CREATE INDEX idx_play_history_track_id ON play_history(track_id);"
                                                   "DROP INDEX idx_tracks_favorite_title;"
                                                   "CREATE INDEX idx_tracks_is_favorite ON tracks(is_favorite);"
                                                   "UPDATE schema_version SET version = 5;"));
    // Again the pattern fits both names; idx_play_history_track_id would appear beside the new
    // index if it had been left behind.
    EXPECT_EQ(lib.sqlite3("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                          "type = 'index' AND name LIKE 'idx_play_history_track%')"),
              "idx_play_history_track_played_at");
    // Every index entry carries the row id, and id is that row id, so COUNT(id) costs no visit to
    // the table. Grouping by track and taking the latest played_at are then served by the index
    // alone.
    EXPECT_TRUE(lib.sqlite3("EXPLAIN QUERY PLAN SELECT track_id, COUNT(id), MAX(played_at) FROM play_history "
                            "GROUP BY track_id")
                    .contains("COVERING INDEX idx_play_history_track_played_at"));
    EXPECT_EQ(lib.sqlite3("SELECT count(*) FROM sqlite_master WHERE name = 'idx_tracks_is_favorite'"), "0");
    EXPECT_TRUE(
        lib.sqlite3("EXPLAIN QUERY PLAN SELECT id FROM tracks WHERE is_favorite = 1 ORDER BY title_sort, id")
            .contains("COVERING INDEX idx_tracks_favorite_title"));
    EXPECT_EQ(lib.sqlite3("SELECT count(*) FROM play_history"), "2");
}

// One location that cannot be used as a library. The name becomes the test's suffix, so it must be
// unique and made of letters, digits or underscores. Cases that do not set damaged expect an
// openError.
struct OpenFailureCase {
    const char* name;
    // Prepares the bad location inside dir and returns the file path to open.
    QString (*prepare)(const QString& dir);
    // A file that is there but no sound database is damaged (the user may restore a backup), not unopenable.
    bool damaged = false;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the raw
// bytes of the struct, so it has to stay in the same namespace as OpenFailureCase.
void PrintTo(const OpenFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DatabaseOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(DatabaseOpenFailureTest, IsReportedWithTheFileNameAndWritesFail) {
    QTemporaryDir dir;
    const QString file = GetParam().prepare(dir.path());
    // Declared after dir, so the manager is destroyed and its file released before the temporary
    // folder is removed.
    DatabaseManager db(file);
    if (GetParam().damaged) {
        EXPECT_FALSE(db.openError());
        EXPECT_TRUE(db.damage());
    } else {
        ASSERT_TRUE(db.openError());
        EXPECT_TRUE(db.openError()->contains(QDir::toNativeSeparators(file)))
            << db.openError()->toStdString();
    }
    // Calls on an unusable database come back with their failure values: false, row id 0 and no
    // rows. Callers need no check of openError before each statement.
    EXPECT_FALSE(db.execute("CREATE TABLE t (x)"));
    EXPECT_EQ(db.insert("INSERT INTO tracks (title) VALUES ('x')"), 0);
    EXPECT_TRUE(db.query("SELECT 1").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Locations, DatabaseOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"MissingFolder",
                                                           [](const QString& dir) {
                                                               // SQLite creates a missing file but not the folders
                                                               // above it.
                                                               return dir + "/no/such/Velmora.sqlite";
                                                           }},
                                           OpenFailureCase{"AFolder",
                                                           [](const QString& dir) {
                                                               // A folder already sits where the file should be, so
                                                               // the path exists and still cannot be opened as a
                                                               // file.
                                                               QDir(dir).mkdir("Velmora.sqlite");
                                                               return dir + "/Velmora.sqlite";
                                                           }},
                                           OpenFailureCase{"NotADatabase",
                                                           [](const QString& dir) {
                                                               QFile f(dir + "/Velmora.sqlite");
                                                               f.open(QIODevice::WriteOnly);
                                                               // SQLite does not read the file while opening it, so
                                                               // the opening succeeds and the wrong header is
                                                               // noticed at the first access. That is why this case
                                                               // counts as damage and not as an openError.
                                                               f.write(QByteArray(4096, 'x'));
                                                               return dir + "/Velmora.sqlite";
                                                           },
                                                           true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseManagerTest, SharedOpensTheLibraryFileInTheApplicationSupportFolder) {
    DatabaseManager& db = DatabaseManager::shared();
    EXPECT_EQ(&db, &DatabaseManager::shared());
    // Only the end of the path is compared, because what comes before it depends on the platform
    // and the user.
    EXPECT_TRUE(db.filePath().endsWith("/Velmora/Velmora.sqlite")) << db.filePath().toStdString();
    EXPECT_FALSE(db.openError());
    EXPECT_EQ(db.currentSchemaVersion(), DatabaseSchema::currentVersion);
    EXPECT_EQ(db.dbQueue().label(), "com.velmora.database");
}

TEST(DatabaseManagerTest, RowsMapColumnKindsLaterNamesWinAndBlobsAreAbsent) {
    TestLibrary lib;
    const DatabaseRows rows = lib.db().query("SELECT 7 AS i, 2.5 AS d, 'x' AS s, NULL AS n, X'00FF' AS b, 1 "
                                             "AS dup, 2 AS dup, 3 AS kept, X'01' AS kept");
    ASSERT_EQ(rows.size(), 1);
    const DatabaseRow& row = rows.first();
    EXPECT_EQ(row.value("i").integer(), 7);
    // Values are not converted between kinds: an integer column has no real value, even though 7
    // would fit.
    EXPECT_FALSE(row.value("i").real());
    EXPECT_EQ(row.value("d").real(), 2.5);
    EXPECT_EQ(row.value("s").text(), "x");
    EXPECT_TRUE(row.contains("n"));
    // A NULL column has a key with a null value, while a BLOB column has no key at all, so
    // contains tells the two apart.
    EXPECT_TRUE(row.value("n").isNull());
    EXPECT_FALSE(row.contains("b"));
    EXPECT_EQ(row.value("dup").integer(), 2);
    // A later BLOB of the same name is left out, so the earlier value stays.
    EXPECT_EQ(row.value("kept").integer(), 3);
}

TEST(DatabaseManagerTest, ParametersBindEveryAcceptedKindWithoutLoss) {
    TestLibrary lib;
    // Columns without a type do not convert what is stored, so the values read back are the kinds
    // that were bound.
    ASSERT_TRUE(lib.db().execute("CREATE TABLE v (a, b, c, d, e, f, g)"));
    const std::int32_t small = -42;
    // Above the signed 32-bit limit of 2147483647. Bound through a 32-bit integer it would come
    // back as -294967296.
    const std::uint32_t unsignedValue = 4'000'000'000u;
    const std::optional<QString> absent;
    ASSERT_TRUE(lib.db().execute("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?, ?)",
                                 {small, unsignedValue, true, 1.25, QString("é"), absent, nullptr}));
    EXPECT_EQ(lib.scalar("SELECT a FROM v"), "-42");
    EXPECT_EQ(lib.scalar("SELECT b FROM v"), "4000000000");
    EXPECT_EQ(lib.scalar("SELECT c FROM v"), "1");
    EXPECT_EQ(lib.scalar("SELECT d FROM v"), "1.25");
    EXPECT_EQ(lib.scalar("SELECT e FROM v"), "é");
    // An absent optional and a nullptr both bind as NULL, and typeof gives 'null' for each, joined
    // to 'nullnull'.
    EXPECT_EQ(lib.scalar("SELECT typeof(f) || typeof(g) FROM v"), "nullnull");
}

// integer_list gathers a statement's integers into one value: every row, in the order they come, across
// its buffer's growth; nothing when no row matches; refused to statements stored in the file.
TEST(DatabaseManagerTest, IntegerListGathersEveryRowInOrderAndOnlyForStatementsOfTheProgram) {
    TestLibrary lib;
    ASSERT_TRUE(lib.db().execute("CREATE TABLE n (v INTEGER)"));
    // Makes x run from 1 to 5000 and scatters it: x = 1 gives 7919 % 5003 - 2500 = 416 and x = 2
    // gives -1671. The values are distinct, unsorted and of both signs, so a lost row, a changed
    // order or a dropped sign would show.
    ASSERT_TRUE(
        lib.db().execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
                         "INSERT INTO n SELECT (x * 7919) % 5003 - 2500 FROM c"));
    // Reading backwards makes the expected order differ from the order of storage, so the list has
    // to follow the subquery.
    const DatabaseRows plain = lib.db().query("SELECT v FROM n ORDER BY rowid DESC");
    std::vector<std::int64_t> expected;
    for (const DatabaseRow& row : plain) {
        expected.push_back(*row.value("v").integer());
    }
    const auto gathered = lib.db().perform([&] {
        return lib.db().integerListOnQueue(
            "SELECT integer_list(v) FROM (SELECT v FROM n ORDER BY rowid DESC)", {});
    });
    ASSERT_TRUE(gathered);
    EXPECT_EQ(gathered.value(), expected);

    // No value exceeds 2502, so nothing matches. The call must still succeed with an empty list,
    // as a caller has to tell no rows from an error.
    const auto none = lib.db().perform([&] {
        return lib.db().integerListOnQueue("SELECT integer_list(v) FROM n WHERE v > ?", {1'000'000});
    });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none.value().empty());

    // Not a list: another column kind reads as empty rather than as bytes taken for integers.
    const auto text = lib.db().perform([&] { return lib.db().integerListOnQueue("SELECT 'abcdefgh'", {}); });
    ASSERT_TRUE(text);
    EXPECT_TRUE(text.value().empty());
    // The kind is right here but the length is not: 7 bytes do not make a whole 64-bit integer.
    const auto ragged =
        lib.db().perform([&] { return lib.db().integerListOnQueue("SELECT X'01020304050607'", {}); });
    ASSERT_TRUE(ragged);
    EXPECT_TRUE(ragged.value().empty());

    // Creating the view succeeds because SQLite does not look up its functions until the view is
    // used; the refusal comes with the SELECT below.
    ASSERT_TRUE(lib.db().execute("CREATE VIEW gathered AS SELECT integer_list(v) AS l FROM n"));
    const auto fromView =
        lib.db().perform([&] { return lib.db().integerListOnQueue("SELECT l FROM gathered", {}); });
    EXPECT_FALSE(fromView) << "a view in the file must not reach the program's own function";
}

// Zero covers a broken constraint, an ignored row and a statement that cannot be prepared. It
// cannot be mistaken for a row, since the ids of genres count up from 1.
TEST(DatabaseManagerTest, InsertGivesTheNewRowIdAndZeroWhenNothingWasInserted) {
    TestLibrary lib;
    const auto first = lib.db().insert("INSERT INTO genres (name) VALUES (?)", {"Rock"});
    EXPECT_GT(first, 0);
    EXPECT_EQ(lib.db().insert("INSERT INTO genres (name) VALUES (?)", {"Rock"}), 0) << "UNIQUE violation";
    // An ignored insert must not report the row id of the insert before it.
    EXPECT_EQ(lib.db().insert("INSERT OR IGNORE INTO genres (name) VALUES (?)", {"Rock"}), 0);
    EXPECT_EQ(lib.db().insert("INSERT INTO nowhere VALUES (1)"), 0);
}

TEST(DatabaseManagerTest, ATransactionCommitsOrRollsBackItsBlockAndPassesTheError) {
    TestLibrary lib;
    DatabaseManager& db = lib.db();
    EXPECT_TRUE(db.performTransaction(
        [](auto& ctx) { return ctx.execute("INSERT INTO genres (name) VALUES ('A')"); }));
    const Status failed = db.performTransaction([](auto& ctx) -> Status {
        (void)ctx.execute("INSERT INTO genres (name) VALUES ('B')");
        return Status::failure("stop");
    });
    EXPECT_EQ(failed.errorMessage(), "stop");
    // B was inserted without error and is still gone: the status the block returns decides between
    // commit and rollback, not the outcome of its statements.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM genres"), "A");
}

TEST(DatabaseManagerTest, AFailingBlockInsideAnOpenTransactionUndoesOnlyItsOwnWork) {
    TestLibrary lib;
    DatabaseManager& db = lib.db();
    // A scan keeps a transaction open across queue blocks; other work arrives in between.
    db.dbQueue().sync([&] { EXPECT_EQ(db.beginTransaction(), 0); });
    // Runs as a separate call while the transaction is open and becomes part of it, so it is saved
    // or lost with the outer commit.
    ASSERT_TRUE(db.execute("INSERT INTO genres (name) VALUES ('scan')"));
    // SQLite does not nest BEGIN, and a plain ROLLBACK here would also throw away 'scan'. The
    // failing block must therefore be undone on its own, with the outer transaction left open for
    // 'ok' and the commit.
    const Status failed = db.performTransaction([](auto& ctx) -> Status {
        (void)ctx.execute("INSERT INTO genres (name) VALUES ('block')");
        // A nested unit commits into the block, and goes with it.
        (void)ctx.manager.transaction(
            [](auto& inner) { return inner.execute("INSERT INTO genres (name) VALUES ('inner')"); });
        return Status::failure("no");
    });
    EXPECT_FALSE(failed);
    EXPECT_TRUE(db.performTransaction(
        [](auto& ctx) { return ctx.execute("INSERT INTO genres (name) VALUES ('ok')"); }));
    db.dbQueue().sync([&] { EXPECT_EQ(db.commitTransaction(), 0); });
    // 'block' and 'inner' are missing although the inner unit succeeded, and the rows before and
    // after the failed block are both kept.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM (SELECT name FROM genres ORDER BY id)"), "scan,ok");
}

TEST(DatabaseManagerTest, ClosingLeavesEveryStatementEmpty) {
    TestLibrary lib;
    EXPECT_EQ(lib.db().closeDatabase(), 0);
    // After closing, statements fail in the ordinary way, so work that arrives late gets false or
    // no rows.
    EXPECT_FALSE(lib.db().execute("INSERT INTO genres (name) VALUES ('x')"));
    EXPECT_TRUE(lib.db().query("SELECT * FROM genres").isEmpty());
    EXPECT_EQ(lib.db().closeDatabase(), 0) << "nothing left to close";
}

TEST(DatabaseManagerDeathTest, AWaitingCallFromTheQueueItselfAsserts) {
    // In this style GoogleTest starts the test program afresh for the dying statement instead of
    // only forking, which matters because the process may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block occupies the queue while execute waits for that same queue, so neither could ever
    // finish. The program must stop with a message containing "deadlock" instead of hanging.
    EXPECT_DEATH(
        {
            TestLibrary lib;
            lib.db().dbQueue().sync([&] { (void)lib.db().execute("SELECT 1"); });
        },
        "deadlock");
}

} // namespace

TEST(DatabaseManagerTest, AScanEndedBeforeItsRebuildLeavesASearchIndexThatFollowsLaterEdits) {
    TestLibrary lib;
    ASSERT_NE(lib.addTrack("before", "Before Scan"), 0);
    lib.close();
    // What a scan killed between dropping the feeding triggers and its rebuild leaves on disk.
    lib.sqlite3(
        "DROP TRIGGER tracks_ai; DROP TRIGGER tracks_au;"
        "INSERT INTO tracks (title, title_sort, file_path, file_size, duration, date_added, date_modified) "
        "VALUES ('Written Mid Scan', 'written mid scan', '/music/mid.flac', 1, 1.0, 0, 0);");
    lib.reopen();
    // Opening must put the missing triggers back even though the version is already 6 and no
    // migration step is due.
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('tracks_ai', 'tracks_au')"), "2");
    // No trigger saw this row being written, so finding it means the index was rebuilt from tracks
    // during the opening.
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Mid'"), "1");
    ASSERT_TRUE(
        lib.db().execute("UPDATE tracks SET title = 'Edited Later' WHERE file_path = '/music/mid.flac'"));
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Edited'"), "1");
    // The update trigger has to take the old title's words out of the index as well as add the new
    // ones, or a search for Mid would still lead to this track.
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Mid'"), "0");
    EXPECT_TRUE(lib.db().execute("INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check')"));
    EXPECT_EQ(TrackDAO(lib.db()).searchTracks("Edited", 10).size(), 1);
}
