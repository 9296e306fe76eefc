/*
 * Takes the schema's own indexes off an empty tracks table and later puts them back from the SQL
 * text SQLite kept for them. The drop notes each removed index's statement in definitions_, and
 * the restore runs those statements and empties the list. The same object must therefore serve
 * both calls, the drop first.
 */
#include "database/DeferredTrackIndexes.h"

#include "database/DatabaseManager.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeferredIndexes, "velmora.database")

namespace {

// Those created at every open (the table statements and the repair of the schema steps).
const QStringList& schemaIndexNames() {
    // An index of tracks that is not named here stays in place during the import. A name may be
    // added only if every open creates that index, or a kill before the restore would lose it for
    // good.
    static const QStringList names = {
        QStringLiteral("idx_tracks_title_sort"),  QStringLiteral("idx_tracks_artist_id"),
        QStringLiteral("idx_tracks_album_id"),    QStringLiteral("idx_tracks_genre_id"),
        QStringLiteral("idx_tracks_year"),        QStringLiteral("idx_tracks_date_added"),
        QStringLiteral("idx_tracks_last_played"), QStringLiteral("idx_tracks_play_count"),
        QStringLiteral("idx_tracks_favorite_title"), QStringLiteral("idx_tracks_file_path"),
        QStringLiteral("idx_tracks_composer_id"), QStringLiteral("idx_tracks_album_order"),
        QStringLiteral("idx_tracks_genre_name")};
    return names;
}

} // namespace

bool DeferredTrackIndexes::dropForEmptyLibrary() {
    // The emptiness test and the drops run in one piece of queue work, so no other queued write
    // can add a row between them.
    return db_.perform([this] {
        if (!db_.queryOnQueue(QStringLiteral("SELECT 1 AS present FROM tracks LIMIT 1")).isEmpty()) {
            return false;
        }
        // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL text and cannot be
        // dropped, so the NULL test leaves them out.
        const DatabaseRows indexes = db_.queryOnQueue(
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tracks' "
                           "AND sql IS NOT NULL"));
        for (const DatabaseRow& index : indexes) {
            const QString name = index.value(QStringLiteral("name")).text().value_or(QString());
            const auto sql = index.value(QStringLiteral("sql")).text();
            if (!sql || !schemaIndexNames().contains(name)) {
                continue;
            }
            // The name is one of the list above, never outside text.
            if (db_.executeOnQueue(QStringLiteral("DROP INDEX IF EXISTS ") + name)) {
                // Noted only after the drop succeeded, since running the statement for an index
                // that still exists would fail.
                definitions_.append(*sql);
            }
        }
        return !definitions_.isEmpty();
    });
}

void DeferredTrackIndexes::restore() {
    if (definitions_.isEmpty()) {
        return;
    }
    db_.perform([this] {
        for (const QString& sql : std::as_const(definitions_)) {
            // A failed build is logged and the loop goes on, so one bad index does not cost the
            // others.
            if (Status built = db_.executeOnQueue(sql); !built) {
                qCWarning(lcDeferredIndexes).noquote()
                    << "Building a library index again failed:" << built.errorMessage();
            }
        }
    });
    definitions_.clear();
}
