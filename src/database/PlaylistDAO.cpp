/*
 * Stores playlists and their ordered entries, and reads them back as Playlist and Track values.
 * Single statements go through perform() or query(); changes to entries run in a transaction that
 * ends with a recount, so track_count and the rows in playlist_tracks change together. Positions
 * start at 0 and only their order matters: removing entries leaves gaps, and appending continues
 * after the highest. Smart playlists have no entries read here; their tracks come from statements
 * that SmartPlaylistQuery builds from the criteria.
 */
#include "database/PlaylistDAO.h"

#include "database/DatabaseTime.h"
#include "database/TrackDAO.h"

namespace {

Status notLibraryIds() {
    return Status::failure(QStringLiteral("not a library playlist or track"));
}

} // namespace

PlaylistDAO::PlaylistDAO(DatabaseManager& db) : db_(db) {}

// Must run on the database queue: createPlaylist() gets there with perform(),
// createPlaylistWithTracks() is there already inside its transaction. The id in p is not used; the
// new row's id is the result.
std::int64_t PlaylistDAO::insertRow(DatabaseManager& db, const Playlist& p) {
    return db.insertOnQueue(
        QStringLiteral("INSERT INTO playlists (name, date_created, date_modified, is_smart_playlist, "
                       "smart_criteria, track_count)\nVALUES (?, ?, ?, ?, ?, ?)"),
        {p.name, DatabaseTime::seconds(p.dateCreated), DatabaseTime::seconds(p.dateModified),
         p.isSmartPlaylist, p.smartCriteria, p.trackCount});
}

std::int64_t PlaylistDAO::createPlaylist(const Playlist& p) {
    return db_.perform([&] { return insertRow(db_, p); });
}

QList<Playlist> PlaylistDAO::getAllPlaylists() {
    const DatabaseRows rows = db_.query(QStringLiteral("SELECT * FROM playlists ORDER BY name"));
    QList<Playlist> playlists;
    for (const DatabaseRow& row : rows) {
        // A row without a usable id, name or date is left out, so one bad row does not cost the
        // whole list.
        if (auto p = playlistFromRow(row)) {
            playlists.append(std::move(*p));
        }
    }
    return playlists;
}

// Gives nothing both when no row has this id and when the row lacks a required value.
std::optional<Playlist> PlaylistDAO::getPlaylist(std::int64_t id) {
    const DatabaseRows rows = db_.query(QStringLiteral("SELECT * FROM playlists WHERE id = ?"), {id});
    return rows.isEmpty() ? std::nullopt : playlistFromRow(rows.first());
}

// The modification time is taken from the clock, not from p.dateModified, and the creation date is
// left as stored. The track count is written as p holds it, without counting the entries, so a
// stale Playlist would store a stale count.
Status PlaylistDAO::updatePlaylist(const Playlist& p) {
    return db_.perform([&] {
        return db_.executeOnQueue(
            QStringLiteral("UPDATE playlists\nSET name = ?, date_modified = ?, is_smart_playlist = ?, "
                           "smart_criteria = ?, track_count = ?\nWHERE id = ?"),
            {p.name, DatabaseTime::now(), p.isSmartPlaylist, p.smartCriteria, p.trackCount, p.id});
    });
}

// Touches only the name and the modification time, so a caller needs no up-to-date Playlist to
// rename one.
Status PlaylistDAO::renamePlaylist(std::int64_t id, const QString& name) {
    return db_.perform([&] {
        return db_.executeOnQueue(
            QStringLiteral("UPDATE playlists SET name = ?, date_modified = ? WHERE id = ?"),
            {name, DatabaseTime::now(), id});
    });
}

Status PlaylistDAO::deletePlaylist(std::int64_t id) {
    return db_.perform(
        [&] { return db_.executeOnQueue(QStringLiteral("DELETE FROM playlists WHERE id = ?"), {id}); });
}

namespace {

// Takes the playlist id twice, for the count and for the row to update. Counting the rows instead
// of adding or subtracting keeps the number right when an insert was ignored or a delete matched
// nothing.
const QString recountStatement =
    QStringLiteral("UPDATE playlists SET track_count = (\n"
                   "    SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?\n"
                   ") WHERE id = ?");

// The ids as a JSON array, for json_each: one statement appends any number of entries.
QString jsonIdList(const QList<qint64>& ids) {
    QString text;
    // An estimate of eight characters per id with its comma, plus the two brackets: 26 for three
    // ids. Longer ids only make the string grow.
    text.reserve(ids.size() * 8 + 2);
    text += QLatin1Char('[');
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            text += QLatin1Char(',');
        }
        // Only digits, commas and perhaps a minus sign are written, so nothing needs escaping: 3,
        // 7 and 12 give [3,7,12], and an empty list gives [].
        text += QString::number(ids[i]);
    }
    text += QLatin1Char(']');
    return text;
}

} // namespace

// Appends (no position) or inserts at a position, and recounts, as one unit on the queue.
Status PlaylistDAO::placeEntry(std::int64_t playlistId, std::int64_t trackId,
                               std::optional<std::int64_t> position) {
    if (playlistId <= 0 || trackId <= 0) {
        return notLibraryIds();
    }
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        std::int64_t at = 0;
        if (position) {
            // Makes room first by moving this entry and the later ones up by one. Inserting at 1
            // into positions 0, 1, 2 turns them into 0, 2, 3 and leaves 1 free.
            at = *position;
            if (Status moved =
                    ctx.execute(QStringLiteral("UPDATE playlist_tracks SET position = position + 1\n"
                                               "WHERE playlist_id = ? AND position >= ?"),
                                {playlistId, at});
                !moved) {
                return moved;
            }
        } else {
            at = nextPosition(ctx, playlistId);
        }
        // OR IGNORE turns a uniqueness conflict into no new row instead of an error, so the
        // transaction goes on to the recount.
        if (Status inserted = ctx.execute(
                QStringLiteral("INSERT OR IGNORE INTO playlist_tracks (playlist_id, track_id, position, "
                               "date_added)\nVALUES (?, ?, ?, ?)"),
                {playlistId, trackId, at, DatabaseTime::now()});
            !inserted) {
            return inserted;
        }
        return ctx.execute(recountStatement, {playlistId, playlistId});
    });
}

// One past the highest position in use: 5 after positions 0, 1 and 4, so gaps are not filled. With
// no entries MAX is NULL, COALESCE makes it -1 and the result is 0. It must run in the same
// transaction as the insert that uses it, or another append could take the same position.
std::int64_t PlaylistDAO::nextPosition(DatabaseManager::TransactionContext& ctx, std::int64_t playlistId) {
    const DatabaseRows rows = ctx.query(QStringLiteral("SELECT COALESCE(MAX(position), -1) + 1 as next_pos "
                                                       "FROM playlist_tracks WHERE playlist_id = ?"),
                                        {playlistId});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("next_pos")).integer().value_or(0);
}

// One statement for the whole list: a 100,000-entry import holds the database queue for a fraction of
// a second. Each library track's first occurrence gets the next free position, in the given order.
Status PlaylistDAO::appendOnQueue(DatabaseManager::TransactionContext& ctx, std::int64_t playlistId,
                                  const QList<qint64>& trackIds) {
    // An empty list adds nothing but still refreshes the count.
    if (!trackIds.isEmpty()) {
        const std::int64_t base = nextPosition(ctx, playlistId);
        // The key of json_each is the index in the list, so MIN(key) is a track's first occurrence
        // and ROW_NUMBER closes the holes left by skipped ids. With base 5, the list 7, 3, 7, 9
        // and track 3 already in the playlist, track 7 has key 0 and track 9 key 3; they get
        // positions 5 and 6. Ids of 0 or less and ids without a row in tracks drop out. The values
        // are bound in the order the placeholders appear in the text.
        if (Status added = ctx.execute(
                QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position, date_added)\n"
                               "SELECT ?, id, ? + ROW_NUMBER() OVER (ORDER BY first) - 1, ?\n"
                               "FROM (SELECT t.id AS id, MIN(j.key) AS first FROM json_each(?) j\n"
                               "      JOIN tracks t ON t.id = j.value\n"
                               "      WHERE j.value > 0 AND NOT EXISTS (SELECT 1 FROM playlist_tracks p\n"
                               "          WHERE p.playlist_id = ? AND p.track_id = t.id)\n"
                               "      GROUP BY t.id)\n"
                               "ORDER BY first"),
                {playlistId, base, DatabaseTime::now(), jsonIdList(trackIds), playlistId});
            !added) {
            return added;
        }
    }
    return ctx.execute(recountStatement, {playlistId, playlistId});
}

Status PlaylistDAO::addTrack(std::int64_t playlistId, std::int64_t trackId) {
    return placeEntry(playlistId, trackId, std::nullopt);
}

// Unlike addTrack(), this does not fail on a track id of 0 or less; appendOnQueue() skips it and
// adds the rest.
Status PlaylistDAO::addTracks(std::int64_t playlistId, const QList<qint64>& trackIds) {
    if (playlistId <= 0) {
        return notLibraryIds();
    }
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) {
        // A playlist that is gone takes no entries (and the count of no row is no error).
        if (ctx.query(QStringLiteral("SELECT 1 FROM playlists WHERE id = ?"), {playlistId}).isEmpty()) {
            return Status::failure(QStringLiteral("no such playlist"));
        }
        return appendOnQueue(ctx, playlistId, trackIds);
    });
}

std::int64_t PlaylistDAO::createPlaylistWithTracks(const Playlist& p, const QList<qint64>& trackIds) {
    std::int64_t id = 0;
    const Status stored = db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        // The id leaves the transaction through the captured variable. The count stored from p is
        // soon replaced, as appendOnQueue() ends with a recount.
        id = insertRow(ctx.manager, p);
        if (id <= 0) {
            return Status::failure(QStringLiteral("the playlist row could not be stored"));
        }
        return appendOnQueue(ctx, id, trackIds);
    });
    // When appending fails, id already holds the number of a row that was undone with the
    // transaction, so the status decides and 0 is returned.
    return stored ? id : 0;
}

Status PlaylistDAO::insertTrack(std::int64_t playlistId, std::int64_t trackId, std::int64_t position) {
    return placeEntry(playlistId, trackId, position);
}

// The statement has no ORDER BY, so the ids come in no promised order; getPlaylistTracks() gives
// the playing order.
QList<qint64> PlaylistDAO::getTrackIds(std::int64_t playlistId) {
    QList<qint64> ids;
    const DatabaseRows rows =
        db_.query(QStringLiteral("SELECT track_id FROM playlist_tracks WHERE playlist_id = ?"), {playlistId});
    for (const DatabaseRow& row : rows) {
        if (const auto id = row.value(QStringLiteral("track_id")).integer()) {
            ids.append(*id);
        }
    }
    return ids;
}

std::optional<std::int64_t> PlaylistDAO::getTrackPosition(std::int64_t playlistId, std::int64_t trackId) {
    const DatabaseRows rows =
        db_.query(QStringLiteral("SELECT position FROM playlist_tracks WHERE playlist_id = ? AND track_id = ?"),
                  {playlistId, trackId});
    // Gives nothing when the track is not in the playlist, which keeps that apart from position 0,
    // the first entry.
    return rows.isEmpty() ? std::nullopt : rows.first().value(QStringLiteral("position")).integer();
}

Status PlaylistDAO::removeTrack(std::int64_t playlistId, std::int64_t trackId) {
    if (playlistId <= 0 || trackId <= 0) {
        return notLibraryIds();
    }
    // The other entries keep their positions: removing the middle one of 0, 1, 2 leaves 0 and 2,
    // and the next append takes 3.
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        if (Status removed = ctx.execute(
                QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ? AND track_id = ?"),
                {playlistId, trackId});
            !removed) {
            return removed;
        }
        return ctx.execute(recountStatement, {playlistId, playlistId});
    });
}

Status PlaylistDAO::removeTracks(std::int64_t playlistId, const QList<std::int64_t>& trackIds) {
    if (playlistId <= 0) {
        return notLibraryIds();
    }
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        // Deletes one by one but counts once after the loop. An id that is not in the playlist
        // matches no row and does not stop the others.
        for (const std::int64_t trackId : trackIds) {
            if (Status removed = ctx.execute(
                    QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ? AND track_id = ?"),
                    {playlistId, trackId});
                !removed) {
                return removed;
            }
        }
        return ctx.execute(QStringLiteral("UPDATE playlists SET track_count = (\n"
                                          "    SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?\n"
                                          ") WHERE id = ?"),
                           {playlistId, playlistId});
    });
}

// The inner join leaves out an entry whose track row is gone.
QList<Track> PlaylistDAO::getPlaylistTracks(std::int64_t playlistId) {
    return TrackDAO(db_).select(QStringLiteral("SELECT t.* FROM tracks t\n"
                                               "INNER JOIN playlist_tracks pt ON t.id = pt.track_id\n"
                                               "WHERE pt.playlist_id = ?\n"
                                               "ORDER BY pt.position"),
                                {playlistId});
}

// Gives each listed track its index as position: the list 9, 4, 7 puts them at 0, 1 and 2. Entries
// that are not listed keep their old positions and may then share one with a listed track, so
// callers should pass the whole playlist. No row is added or removed, so no recount is needed.
Status PlaylistDAO::updateTrackPositions(std::int64_t playlistId, const QList<std::int64_t>& trackIds) {
    if (playlistId <= 0) {
        return notLibraryIds();
    }
    // A reorder that stops half-way would leave two orders mixed: one failed UPDATE undoes them all.
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        for (qsizetype i = 0; i < trackIds.size(); ++i) {
            if (Status moved = ctx.execute(
                    QStringLiteral(
                        "UPDATE playlist_tracks SET position = ? WHERE playlist_id = ? AND track_id = ?"),
                    {i, playlistId, trackIds[i]});
                !moved) {
                return moved;
            }
        }
        return {};
    });
}

// The current time is handed to the query builder, so the result is worked out afresh at each call
// and nothing is stored.
QList<Track> PlaylistDAO::getSmartPlaylistTracks(const SmartPlaylistCriteria& criteria) {
    const auto statement = SmartPlaylistQuery::selectStatement(criteria, DatabaseTime::now());
    return TrackDAO(db_).select(statement.text, statement.params);
}

std::int64_t PlaylistDAO::getSmartPlaylistTrackCount(const SmartPlaylistCriteria& criteria) {
    const auto statement = SmartPlaylistQuery::countStatement(criteria, DatabaseTime::now());
    const DatabaseRows rows = db_.query(statement.text, statement.params);
    // The value is read by name, so the count statement must call its column "count"; a missing
    // row or value counts as 0.
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

SmartPlaylistQuery::Condition PlaylistDAO::buildWhereClause(bool matchAll,
                                                            const QList<SmartPlaylistRule>& rules) {
    return SmartPlaylistQuery::whereClause(matchAll, rules, DatabaseTime::now());
}

std::optional<SmartPlaylistQuery::Condition> PlaylistDAO::buildRuleCondition(const SmartPlaylistRule& rule) {
    return SmartPlaylistQuery::ruleCondition(rule, DatabaseTime::now());
}

std::optional<Playlist> PlaylistDAO::playlistFromRow(const DatabaseRow& row) {
    const auto id = row.value(QStringLiteral("id")).integer();
    const auto name = row.value(QStringLiteral("name")).text();
    const auto created = row.value(QStringLiteral("date_created")).real();
    const auto modified = row.value(QStringLiteral("date_modified")).real();
    // These four values are required. The fields read further down have a fallback: a missing
    // smart flag means an ordinary playlist and a missing count means 0.
    if (!id || !name || !created || !modified) {
        return std::nullopt;
    }
    Playlist p;
    p.id = *id;
    p.name = *name;
    p.dateCreated = DatabaseTime::fromSeconds(*created);
    p.dateModified = DatabaseTime::fromSeconds(*modified);
    p.isSmartPlaylist = row.value(QStringLiteral("is_smart_playlist")).integer() == 1;
    p.smartCriteria = row.value(QStringLiteral("smart_criteria")).text();
    p.trackCount = row.value(QStringLiteral("track_count")).integer().value_or(0);
    return p;
}
