/*
 * Supplies the SQL text that builds and upgrades the library's tables, indexes and full-text
 * search; it runs none of it, so order and transactions are the caller's. The table texts are
 * private and leave together through tableStatements(), while later additions come as separate
 * lists and strings. Every CREATE carries IF NOT EXISTS and every DROP carries IF EXISTS, so a
 * repeat does no harm, but SQLite compares only the name: editing a text here leaves an object
 * that already exists unchanged. The search index holds no rows of its own and stays in step with
 * tracks through three triggers, with a rebuild for rows that predate them.
 */
#include "database/DatabaseSchema.h"

namespace DatabaseSchema {

namespace {

// The string holds two statements, so it needs a runner that goes through the whole text; a single
// prepare would compile only the CREATE TABLE. UNIQUE compares bytes, so "Abba" and "ABBA" are two
// artists. No trigger here maintains the two counts; whoever changes albums or tracks has to
// update them.
QString artists() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS artists (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    name TEXT NOT NULL UNIQUE,\n"
                          "    name_sort TEXT NOT NULL,\n"
                          "    album_count INTEGER DEFAULT 0,\n"
                          "    track_count INTEGER DEFAULT 0,\n"
                          "    profile_image_path TEXT\n"
                          ");\n"
                          "CREATE INDEX IF NOT EXISTS idx_artists_name_sort ON artists(name_sort);\n");
}

// The table name is pasted into the text because SQLite cannot bind an identifier as a parameter.
// Nothing is quoted or escaped, so pass only fixed names, as tableStatements() does.
QString namedTable(const char* table) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    name TEXT NOT NULL UNIQUE,\n"
                          "    track_count INTEGER DEFAULT 0\n"
                          ");\n")
        .arg(QLatin1String(table));
}

// Titles may repeat, since different artists can share one. Artist and genre are kept both as an
// id and as a copied name: deleting the artist sets artist_id to NULL but leaves artist_name as it
// was, so a rename has to be written to both places. The ON DELETE actions run only on a
// connection with foreign keys switched on.
QString albums() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS albums (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    title TEXT NOT NULL,\n"
                          "    title_sort TEXT NOT NULL,\n"
                          "    artist_id INTEGER,\n"
                          "    artist_name TEXT,\n"
                          "    year INTEGER,\n"
                          "    genre_id INTEGER,\n"
                          "    genre_name TEXT,\n"
                          "    track_count INTEGER DEFAULT 0,\n"
                          "    total_duration REAL DEFAULT 0,\n"
                          "    date_added REAL NOT NULL,\n"
                          "    artwork_path TEXT,\n"
                          "    FOREIGN KEY(artist_id) REFERENCES artists(id) ON DELETE SET NULL,\n"
                          "    FOREIGN KEY(genre_id) REFERENCES genres(id) ON DELETE SET NULL\n"
                          ");\n"
                          "CREATE INDEX IF NOT EXISTS idx_albums_title_sort ON albums(title_sort);\n"
                          "CREATE INDEX IF NOT EXISTS idx_albums_artist_id ON albums(artist_id);\n"
                          "CREATE INDEX IF NOT EXISTS idx_albums_year ON albums(year);\n"
                          "CREATE INDEX IF NOT EXISTS idx_albums_date_added ON albums(date_added);\n");
}

// One row per file: UNIQUE on file_path refuses a second row with the same path. The names beside
// the ids are copies that outlive the referenced row, and the search index and
// idx_tracks_album_order read those copies, not the referenced tables. In
// idx_tracks_favorite_title the flag comes first, so WHERE is_favorite = 1 ORDER BY title_sort
// walks one stretch of the index and needs no sort. The columns of migrationOneColumns() are
// absent here, so a new table lacks them until they are added.
QString tracks() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS tracks (\n"
        "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    title TEXT NOT NULL,\n"
        "    title_sort TEXT NOT NULL,\n"
        "    artist_id INTEGER,\n"
        "    artist_name TEXT,\n"
        "    album_id INTEGER,\n"
        "    album_title TEXT,\n"
        "    album_artist_name TEXT,\n"
        "    track_number INTEGER,\n"
        "    disc_number INTEGER,\n"
        "    year INTEGER,\n"
        "    genre_id INTEGER,\n"
        "    genre_name TEXT,\n"
        "    composer_id INTEGER,\n"
        "    composer_name TEXT,\n"
        "    duration REAL NOT NULL,\n"
        "    bitrate INTEGER,\n"
        "    sample_rate INTEGER,\n"
        "    file_path TEXT NOT NULL UNIQUE,\n"
        "    file_size INTEGER NOT NULL,\n"
        "    date_added REAL NOT NULL,\n"
        "    date_modified REAL NOT NULL,\n"
        "    last_played REAL,\n"
        "    play_count INTEGER DEFAULT 0,\n"
        "    rating INTEGER,\n"
        "    is_favorite INTEGER DEFAULT 0,\n"
        "    has_artwork INTEGER DEFAULT 0,\n"
        "    FOREIGN KEY(artist_id) REFERENCES artists(id) ON DELETE SET NULL,\n"
        "    FOREIGN KEY(album_id) REFERENCES albums(id) ON DELETE SET NULL,\n"
        "    FOREIGN KEY(genre_id) REFERENCES genres(id) ON DELETE SET NULL,\n"
        "    FOREIGN KEY(composer_id) REFERENCES composers(id) ON DELETE SET NULL\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_title_sort ON tracks(title_sort);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_artist_id ON tracks(artist_id);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_album_id ON tracks(album_id);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_genre_id ON tracks(genre_id);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_year ON tracks(year);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_date_added ON tracks(date_added);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_last_played ON tracks(last_played);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_play_count ON tracks(play_count);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_favorite_title ON tracks(is_favorite, title_sort);\n"
        "CREATE INDEX IF NOT EXISTS idx_tracks_file_path ON tracks(file_path);\n");
}

// Names are not unique, so a playlist must be identified by its id. An ordinary playlist can leave
// smart_criteria NULL.
QString playlists() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS playlists (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    name TEXT NOT NULL,\n"
                          "    date_created REAL NOT NULL,\n"
                          "    date_modified REAL NOT NULL,\n"
                          "    is_smart_playlist INTEGER DEFAULT 0,\n"
                          "    smart_criteria TEXT,\n"
                          "    track_count INTEGER DEFAULT 0\n"
                          ");\n");
}

// The primary key allows a track once per playlist: adding track 7 to playlist 3 a second time is
// a constraint failure. Position is deliberately outside any unique key here, so a reorder may
// pass through equal positions, as when 1 and 2 are swapped by two updates. Deleting either the
// playlist or the track removes the row.
QString playlistTracks() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS playlist_tracks (\n"
        "    playlist_id INTEGER NOT NULL,\n"
        "    track_id INTEGER NOT NULL,\n"
        "    position INTEGER NOT NULL,\n"
        "    date_added REAL NOT NULL,\n"
        "    PRIMARY KEY(playlist_id, track_id),\n"
        "    FOREIGN KEY(playlist_id) REFERENCES playlists(id) ON DELETE CASCADE,\n"
        "    FOREIGN KEY(track_id) REFERENCES tracks(id) ON DELETE CASCADE\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS idx_playlist_tracks_playlist_id ON playlist_tracks(playlist_id);\n"
        "CREATE INDEX IF NOT EXISTS idx_playlist_tracks_position ON playlist_tracks(playlist_id, "
        "position);\n");
}

// The path is compared as exact text, so two spellings of one folder count as two. last_scanned
// stays NULL until a value is written.
QString libraryPaths() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS library_paths (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    path TEXT NOT NULL UNIQUE,\n"
                          "    date_added REAL NOT NULL,\n"
                          "    last_scanned REAL\n"
                          ");\n");
}

// A row per play, removed with its track. The indexes serve different questions: the plays of one
// track in time order, the latest plays overall, and the plays in a period filtered by completed.
QString playHistory() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS play_history (\n"
        "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    track_id INTEGER NOT NULL,\n"
        "    played_at REAL NOT NULL,\n"
        "    completed INTEGER DEFAULT 0,\n"
        "    FOREIGN KEY(track_id) REFERENCES tracks(id) ON DELETE CASCADE\n"
        ");\n"
        "CREATE INDEX IF NOT EXISTS idx_play_history_track_played_at ON play_history(track_id, played_at);\n"
        "CREATE INDEX IF NOT EXISTS idx_play_history_played_at ON play_history(played_at DESC);\n"
        "CREATE INDEX IF NOT EXISTS idx_play_history_completed_played_at_track ON play_history(completed, "
        "played_at, track_id);\n");
}

// Title and artist are stored as text with no reference to tracks, so an entry survives the
// deletion of the track it came from.
QString scrobbleQueue() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS lastfm_scrobble_queue (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    track_title TEXT NOT NULL,\n"
                          "    artist TEXT NOT NULL,\n"
                          "    album TEXT,\n"
                          "    timestamp REAL NOT NULL,\n"
                          "    created_at REAL NOT NULL\n"
                          ");\n");
}

// Unlike tracks, this table keeps names only, without ids into artists, albums or genres, and
// file_path is not unique, so the same file may be stored more than once.
QString externalTracks() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS external_tracks (\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    title TEXT NOT NULL,\n"
                          "    title_sort TEXT NOT NULL,\n"
                          "    artist_name TEXT,\n"
                          "    album_title TEXT,\n"
                          "    album_artist_name TEXT,\n"
                          "    track_number INTEGER,\n"
                          "    disc_number INTEGER,\n"
                          "    year INTEGER,\n"
                          "    genre_name TEXT,\n"
                          "    composer_name TEXT,\n"
                          "    duration REAL NOT NULL,\n"
                          "    bitrate INTEGER,\n"
                          "    sample_rate INTEGER,\n"
                          "    channel_count INTEGER,\n"
                          "    bit_depth INTEGER,\n"
                          "    format_name TEXT,\n"
                          "    file_path TEXT NOT NULL,\n"
                          "    file_size INTEGER NOT NULL,\n"
                          "    date_added REAL NOT NULL,\n"
                          "    has_artwork INTEGER DEFAULT 0,\n"
                          "    lyrics TEXT,\n"
                          "    replay_gain_track REAL,\n"
                          "    replay_gain_album REAL\n"
                          ");\n");
}

// There is no playlist id and no primary key: the table is a single list, and a track may repeat
// in it, for example track 5 at positions 1 and 4. Deleting the external track removes all its
// entries.
QString externalPlaylistTracks() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS external_playlist_tracks (\n"
                          "    track_id INTEGER NOT NULL,\n"
                          "    position INTEGER NOT NULL,\n"
                          "    date_added REAL NOT NULL,\n"
                          "    FOREIGN KEY(track_id) REFERENCES external_tracks(id) ON DELETE CASCADE\n"
                          ");\n");
}

} // namespace

// Referenced tables come before those that point at them: artists and genres before albums, and
// these with composers before tracks. SQLite would accept a forward reference at creation, but
// with foreign keys on, writes to the child fail while the parent table is missing. An entry may
// hold several statements. The list is built on first call and the reference stays valid
// afterwards.
const QStringList& tableStatements() {
    static const QStringList statements = {
        artists(),     namedTable("genres"), namedTable("composers"), albums(),
        tracks(),      playlists(),          playlistTracks(),        libraryPaths(),
        playHistory(), scrobbleQueue(),      externalTracks(),        externalPlaylistTracks()};
    return statements;
}

// Creates the table without a row. DEFAULT 0 applies only when a row is inserted, so a reader must
// cope with an empty table, and nothing in the definition limits it to one row.
QString schemaVersionTable() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL DEFAULT 0)");
}

// With content='tracks' the index stores only search terms and fetches column values from tracks
// by id, so the four column names must match those of that table. Created over a filled tracks
// table, it finds nothing until rebuildFullText() has run.
QString fullTextTable() {
    // The prefix indexes let a one- to three-letter search read a single entry instead of merging the
    // lists of every word it begins (a one-letter prefix begins thousands of words).
    return QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS tracks_fts USING fts5(\n"
                          "title, artist_name, album_title, genre_name,\n"
                          "content='tracks', content_rowid='id', prefix='1 2 3'\n"
                          ")");
}

// Runs AFTER the insert because an automatically assigned id is not yet known before it. Using
// that id as the rowid is what ties a search hit back to its track.
QString insertTrigger() {
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS tracks_ai AFTER INSERT ON tracks BEGIN\n"
                          "INSERT INTO tracks_fts(rowid, title, artist_name, album_title, genre_name)\n"
                          "VALUES (new.id, new.title, new.artist_name, new.album_title, new.genre_name);\n"
                          "END");
}

// Inserting 'delete' into the column named after the table is the FTS5 command for removing an
// entry. FTS5 works out which terms to remove from the values given, so they must equal those
// indexed: for track 12, "Blue Moon", it takes blue and moon off rowid 12. Other values would
// leave stale terms behind.
QString deleteTrigger() {
    return QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS tracks_ad AFTER DELETE ON tracks BEGIN\n"
        "INSERT INTO tracks_fts(tracks_fts, rowid, title, artist_name, album_title, genre_name)\n"
        "VALUES ('delete', old.id, old.title, old.artist_name, old.album_title, old.genre_name);\n"
        "END");
}

// The old entry has to go first, while the index still matches the old values; then the new one is
// added. No column list restricts the trigger, so an update of play_count alone also reindexes the
// row.
QString updateTrigger() {
    return QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS tracks_au AFTER UPDATE ON tracks BEGIN\n"
        "INSERT INTO tracks_fts(tracks_fts, rowid, title, artist_name, album_title, genre_name)\n"
        "VALUES ('delete', old.id, old.title, old.artist_name, old.album_title, old.genre_name);\n"
        "INSERT INTO tracks_fts(rowid, title, artist_name, album_title, genre_name)\n"
        "VALUES (new.id, new.title, new.artist_name, new.album_title, new.genre_name);\n"
        "END");
}

// Discards the index and builds it again from every row of tracks, so its cost grows with the
// library.
QString rebuildFullText() {
    return QStringLiteral("INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild')");
}

// Given as name and type because ALTER TABLE ADD COLUMN has no IF NOT EXISTS: the caller has to
// check which columns are there already. With neither NOT NULL nor a default, existing rows read
// NULL in them.
const QList<ColumnAddition>& migrationOneColumns() {
    static const QList<ColumnAddition> columns = {
        {"lyrics", "TEXT"},           {"replay_gain_track", "REAL"}, {"replay_gain_album", "REAL"},
        {"channel_count", "INTEGER"}, {"format_name", "TEXT"},       {"bit_depth", "INTEGER"},
        {"start_time", "REAL"},       {"end_time", "REAL"},          {"last_scan_time", "REAL"}};
    return columns;
}

// Neither index is in the table texts, so a new library needs this list too. The primary key of
// playlist_tracks starts with playlist_id and cannot find rows by track alone, which the cascade
// needs when a track is deleted; composer_id likewise serves the SET NULL from composers.
const QStringList& migrationThreeIndexes() {
    static const QStringList indexes = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tracks_composer_id ON tracks(composer_id)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_playlist_tracks_track_id ON playlist_tracks(track_id)")};
    return indexes;
}

// The sort name leads to give the order, and the further columns let a search that reads only
// these be answered from the index without visiting the table.
const QStringList& searchIndexes() {
    static const QStringList indexes = {
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_albums_search ON albums(title_sort, title, artist_name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_artists_search ON artists(name_sort, name)")};
    return indexes;
}

// The first list creates, the second drops. The new indexes have new names because IF NOT EXISTS
// would keep an old definition under an old one. An index on (track_id, played_at) also answers
// lookups by track_id alone. Once tableStatements() has created a new library, both lists find
// nothing to do.
const IndexReplacement& listeningIndexes() {
    static const IndexReplacement replacement = {
        {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_play_history_track_played_at ON "
                        "play_history(track_id, played_at)"),
         QStringLiteral(
             "CREATE INDEX IF NOT EXISTS idx_tracks_favorite_title ON tracks(is_favorite, title_sort)")},
        {QStringLiteral("DROP INDEX IF EXISTS idx_play_history_track_id"),
         QStringLiteral("DROP INDEX IF EXISTS idx_tracks_is_favorite")}};
    return replacement;
}

// Column order matters: completed is matched by equality, played_at by range, and track_id is
// carried along, so counting the plays per track with completed = 1 since a given time reads the
// index alone.
const IndexReplacement& playStatsIndex() {
    static const IndexReplacement replacement = {
        {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_play_history_completed_played_at_track ON "
                        "play_history(completed, played_at, track_id)")},
        {QStringLiteral("DROP INDEX IF EXISTS idx_play_history_completed_played_at")}};
    return replacement;
}

// SQLite uses an expression index only when the query repeats the same expression and collations,
// so change this together with the ORDER BY it serves. A NULL album artist falls back to the
// track's artist; an empty string does not. NOCASE folds ASCII letters only.
QString albumOrderIndex() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tracks_album_order ON tracks("
                          "COALESCE(album_artist_name, artist_name) COLLATE NOCASE, year, "
                          "album_title COLLATE NOCASE, track_number)");
}

// Indexes the copied name, not genre_id, so grouping by genre_name can count from the index in
// order. "Rock" and "rock" remain separate groups.
QString genreCountIndex() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tracks_genre_name ON tracks(genre_name)");
}

} // namespace DatabaseSchema
