#include "database/PlaylistDAO.h"

#include "database/DatabaseTime.h"
#include "database/TrackDAO.h"

namespace {

Status notLibraryIds() {
    return Status::failure(QStringLiteral("not a library playlist or track"));
}

} // namespace

PlaylistDAO::PlaylistDAO(DatabaseManager& db) : db_(db) {}

std::int64_t PlaylistDAO::createPlaylist(const Playlist& p) {
    return db_.perform([&] {
        return db_.insertOnQueue(
            QStringLiteral("INSERT INTO playlists (name, date_created, date_modified, is_smart_playlist, "
                           "smart_criteria, track_count)\nVALUES (?, ?, ?, ?, ?, ?)"),
            {p.name, DatabaseTime::seconds(p.dateCreated), DatabaseTime::seconds(p.dateModified),
             p.isSmartPlaylist, p.smartCriteria, p.trackCount});
    });
}

QList<Playlist> PlaylistDAO::getAllPlaylists() {
    const DatabaseRows rows = db_.perform(
        [&] { return db_.queryOnQueue(QStringLiteral("SELECT * FROM playlists ORDER BY name")); });
    QList<Playlist> playlists;
    for (const DatabaseRow& row : rows) {
        if (auto p = playlistFromRow(row)) {
            playlists.append(std::move(*p));
        }
    }
    return playlists;
}

std::optional<Playlist> PlaylistDAO::getPlaylist(std::int64_t id) {
    const DatabaseRows rows = db_.perform(
        [&] { return db_.queryOnQueue(QStringLiteral("SELECT * FROM playlists WHERE id = ?"), {id}); });
    return rows.isEmpty() ? std::nullopt : playlistFromRow(rows.first());
}

Status PlaylistDAO::updatePlaylist(const Playlist& p) {
    return db_.perform([&] {
        return db_.executeOnQueue(
            QStringLiteral("UPDATE playlists\nSET name = ?, date_modified = ?, is_smart_playlist = ?, "
                           "smart_criteria = ?, track_count = ?\nWHERE id = ?"),
            {p.name, DatabaseTime::now(), p.isSmartPlaylist, p.smartCriteria, p.trackCount, p.id});
    });
}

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

Status PlaylistDAO::recount(std::int64_t playlistId) {
    return db_.perform([&] {
        return db_.executeOnQueue(
            QStringLiteral("UPDATE playlists SET track_count = (\n"
                           "    SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?\n"
                           ") WHERE id = ?"),
            {playlistId, playlistId});
    });
}

// Appends (no position) or inserts at a position, as one unit on the queue, then recounts.
Status PlaylistDAO::placeEntry(std::int64_t playlistId, std::int64_t trackId,
                               std::optional<std::int64_t> position) {
    if (playlistId <= 0 || trackId <= 0) {
        return notLibraryIds();
    }
    const Status placed = db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        std::int64_t at = 0;
        if (position) {
            at = *position;
            if (Status moved =
                    ctx.execute(QStringLiteral("UPDATE playlist_tracks SET position = position + 1\n"
                                               "WHERE playlist_id = ? AND position >= ?"),
                                {playlistId, at});
                !moved) {
                return moved;
            }
        } else {
            const DatabaseRows rows =
                ctx.query(QStringLiteral("SELECT COALESCE(MAX(position), -1) + 1 as next_pos "
                                         "FROM playlist_tracks WHERE playlist_id = ?"),
                          {playlistId});
            at = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("next_pos")).integer().value_or(0);
        }
        return ctx.execute(
            QStringLiteral("INSERT OR IGNORE INTO playlist_tracks (playlist_id, track_id, position, "
                           "date_added)\nVALUES (?, ?, ?, ?)"),
            {playlistId, trackId, at, DatabaseTime::now()});
    });
    const Status counted = recount(playlistId);
    return placed ? counted : placed;
}

Status PlaylistDAO::addTrack(std::int64_t playlistId, std::int64_t trackId) {
    return placeEntry(playlistId, trackId, std::nullopt);
}

Status PlaylistDAO::addTracks(std::int64_t playlistId, const QList<qint64>& trackIds) {
    if (playlistId <= 0) {
        return notLibraryIds();
    }
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        for (const std::int64_t trackId : trackIds) {
            if (trackId <= 0) {
                continue;
            }
            // A vanished track is skipped rather than failing the whole batch on its foreign key.
            if (Status added = ctx.execute(
                    QStringLiteral("INSERT OR IGNORE INTO playlist_tracks (playlist_id, track_id, position, "
                                   "date_added)\n"
                                   "SELECT ?, ?, COALESCE((SELECT MAX(position) FROM playlist_tracks "
                                   "WHERE playlist_id = ?), -1) + 1, ?\n"
                                   "WHERE EXISTS (SELECT 1 FROM tracks WHERE id = ?)"),
                    {playlistId, trackId, playlistId, DatabaseTime::now(), trackId});
                !added) {
                return added;
            }
        }
        return ctx.execute(QStringLiteral("UPDATE playlists SET track_count = (\n"
                                          "    SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?\n"
                                          ") WHERE id = ?"),
                           {playlistId, playlistId});
    });
}

Status PlaylistDAO::insertTrack(std::int64_t playlistId, std::int64_t trackId, std::int64_t position) {
    return placeEntry(playlistId, trackId, position);
}

std::optional<std::int64_t> PlaylistDAO::getTrackPosition(std::int64_t playlistId, std::int64_t trackId) {
    const DatabaseRows rows = db_.perform([&] {
        return db_.queryOnQueue(
            QStringLiteral("SELECT position FROM playlist_tracks WHERE playlist_id = ? AND track_id = ?"),
            {playlistId, trackId});
    });
    return rows.isEmpty() ? std::nullopt : rows.first().value(QStringLiteral("position")).integer();
}

Status PlaylistDAO::removeTrack(std::int64_t playlistId, std::int64_t trackId) {
    if (playlistId <= 0 || trackId <= 0) {
        return notLibraryIds();
    }
    const Status removed = db_.perform([&] {
        return db_.executeOnQueue(
            QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ? AND track_id = ?"),
            {playlistId, trackId});
    });
    const Status counted = recount(playlistId);
    return removed ? counted : removed;
}

Status PlaylistDAO::removeTracks(std::int64_t playlistId, const QList<std::int64_t>& trackIds) {
    if (playlistId <= 0) {
        return notLibraryIds();
    }
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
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

QList<Track> PlaylistDAO::getPlaylistTracks(std::int64_t playlistId) {
    return TrackDAO::tracksFromRows(db_.perform([&] {
        return db_.queryOnQueue(QStringLiteral("SELECT t.* FROM tracks t\n"
                                               "INNER JOIN playlist_tracks pt ON t.id = pt.track_id\n"
                                               "WHERE pt.playlist_id = ?\n"
                                               "ORDER BY pt.position"),
                                {playlistId});
    }));
}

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

QList<Track> PlaylistDAO::getSmartPlaylistTracks(const SmartPlaylistCriteria& criteria) {
    const auto statement = SmartPlaylistQuery::selectStatement(criteria, DatabaseTime::now());
    return TrackDAO::tracksFromRows(
        db_.perform([&] { return db_.queryOnQueue(statement.text, statement.params); }));
}

std::int64_t PlaylistDAO::getSmartPlaylistTrackCount(const SmartPlaylistCriteria& criteria) {
    const auto statement = SmartPlaylistQuery::countStatement(criteria, DatabaseTime::now());
    const DatabaseRows rows = db_.perform([&] { return db_.queryOnQueue(statement.text, statement.params); });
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
