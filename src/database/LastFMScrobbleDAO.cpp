/*
 * Reads queued plays in one query on the database queue, then converts the rows to PendingScrobble
 * values outside it; nothing here changes the queue table.
 */
#include "database/LastFMScrobbleDAO.h"

#include "database/DatabaseTime.h"

LastFMScrobbleDAO::LastFMScrobbleDAO(DatabaseManager& db) : db_(db) {}

// The limit counts rows before conversion, so unusable rows make the result shorter and are not
// replaced by later ones. SQLite takes a negative limit as no limit.
QList<PendingScrobble> LastFMScrobbleDAO::getPendingScrobbles(std::int64_t limit) {
    const DatabaseRows rows = db_.perform([&] {
        return db_.queryOnQueue(QStringLiteral("SELECT * FROM lastfm_scrobble_queue ORDER BY timestamp ASC LIMIT ?"),
                                {limit});
    });
    QList<PendingScrobble> scrobbles;
    for (const DatabaseRow& row : rows) {
        if (auto s = scrobbleFromRow(row)) {
            scrobbles.append(std::move(*s));
        }
    }
    return scrobbles;
}

std::optional<PendingScrobble> LastFMScrobbleDAO::scrobbleFromRow(const DatabaseRow& row) {
    const auto id = row.value(QStringLiteral("id")).integer();
    const auto title = row.value(QStringLiteral("track_title")).text();
    const auto artist = row.value(QStringLiteral("artist")).text();
    const auto timestamp = row.value(QStringLiteral("timestamp")).real();
    // Only the album may be missing; a timestamp must be stored as a real, since an integer reads
    // as absent.
    if (!id || !title || !artist || !timestamp) {
        return std::nullopt;
    }
    return PendingScrobble{*id, *title, *artist, row.value(QStringLiteral("album")).text(),
                           DatabaseTime::fromSeconds(*timestamp)};
}
