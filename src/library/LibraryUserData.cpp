/*
 * Carries the user's own data across a rescan in three temp tables keyed by file path, since track
 * ids may differ afterwards. keep fills them while the old tracks still exist; restore joins them
 * to the tracks present later, so rows whose path matches none drop out. Both pass a list of
 * statements to run, which stops at the first failure. Temp tables belong to one connection, so
 * both calls must use the same one.
 */
#include "library/LibraryUserData.h"

#include <QStringList>

namespace LibraryUserData {

namespace {

Status run(DatabaseManager::TransactionContext& context, const QStringList& statements) {
    for (const QString& statement : statements) {
        if (Status done = context.execute(statement); !done) {
            return done;
        }
    }
    return {};
}

// Used at both ends: keep clears what an earlier call left, because its CREATE statements fail on
// an existing name.
const QStringList dropKept = {QStringLiteral("DROP TABLE IF EXISTS temp.kept_tracks"),
                              QStringLiteral("DROP TABLE IF EXISTS temp.kept_playlist_entries"),
                              QStringLiteral("DROP TABLE IF EXISTS temp.kept_play_history")};

} // namespace

Status keep(DatabaseManager::TransactionContext& context) {
    QStringList statements = dropKept;
    statements
        << QStringLiteral("CREATE TEMP TABLE kept_tracks AS SELECT file_path, date_added, last_played, "
                          "play_count, rating, is_favorite FROM tracks")
        << QStringLiteral(
               "CREATE TEMP TABLE kept_playlist_entries AS SELECT pt.playlist_id, t.file_path, "
               "pt.position, pt.date_added FROM playlist_tracks pt JOIN tracks t ON t.id = pt.track_id")
        << QStringLiteral("CREATE TEMP TABLE kept_play_history AS SELECT t.file_path, ph.played_at, "
                          "ph.completed FROM play_history ph JOIN tracks t ON t.id = ph.track_id");
    return run(context, statements);
}

Status restore(DatabaseManager::TransactionContext& context) {
    // Without the kept table there is nothing to put back, and that counts as success.
    if (context.query(QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE name = 'kept_tracks'"))
            .isEmpty()) {
        return {};
    }
    QStringList statements;
    // Tracks without a kept row stay as the rescan wrote them. For a list kept at positions 1 to 4
    // whose second file is gone, ROW_NUMBER numbers the three joined rows 1, 2, 3; less 1, plus
    // the lowest kept position 1, they land at 1, 2, 3.
    statements << QStringLiteral("UPDATE tracks SET date_added = k.date_added, last_played = k.last_played, "
                                 "play_count = k.play_count, rating = k.rating, is_favorite = k.is_favorite "
                                 "FROM temp.kept_tracks k WHERE tracks.file_path = k.file_path")
               // Entries of files that are gone leave no hole: each list is numbered again in its order.
               << QStringLiteral(
                      "INSERT OR IGNORE INTO playlist_tracks (playlist_id, track_id, position, date_added) "
                      "SELECT k.playlist_id, t.id, ROW_NUMBER() OVER (PARTITION BY k.playlist_id ORDER BY "
                      "k.position) - 1 + (SELECT MIN(m.position) FROM temp.kept_playlist_entries m "
                      "WHERE m.playlist_id = k.playlist_id), k.date_added FROM temp.kept_playlist_entries k "
                      "JOIN tracks t ON t.file_path = k.file_path JOIN playlists p ON p.id = k.playlist_id")
               << QStringLiteral("INSERT INTO play_history (track_id, played_at, completed) SELECT t.id, "
                                 "k.played_at, k.completed FROM temp.kept_play_history k "
                                 "JOIN tracks t ON t.file_path = k.file_path ORDER BY k.played_at");
    // Dropped last, as the statements above read these tables; a second restore then finds nothing
    // and cannot insert the play history twice.
    statements << dropKept;
    return run(context, statements);
}

} // namespace LibraryUserData
