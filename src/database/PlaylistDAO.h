#pragma once

#include "database/DatabaseManager.h"
#include "database/SmartPlaylistQuery.h"
#include "models/Playlist.h"
#include "models/SmartPlaylistCriteria.h"
#include "models/Track.h"
#include "shared/Result.h"

#include <QList>

#include <cstdint>
#include <optional>

// Data access for playlists and their entries, and the evaluation of smart playlists. Entry positions
// start at 0 and keep their gaps; track_count is recounted inside every entry change's transaction. Entry
// writes do nothing for ids <= 0 (files opened from outside the library are no library tracks). Posts no
// notifications: callers do.
class PlaylistDAO {
public:
    explicit PlaylistDAO(DatabaseManager& db = DatabaseManager::shared());

    // The new playlist's id, 0 when it could not be stored.
    std::int64_t createPlaylist(const Playlist& playlist);
    // The row and its entries (with addTracks' rules) and the count as one unit: a playlist is never
    // there half-filled. The new id, 0 when nothing was stored.
    std::int64_t createPlaylistWithTracks(const Playlist& playlist, const QList<qint64>& trackIds);
    // By name in byte order (upper case before lower case).
    QList<Playlist> getAllPlaylists();
    std::optional<Playlist> getPlaylist(std::int64_t id);
    // Stamps date_modified with the current time; date_created never changes.
    Status updatePlaylist(const Playlist& playlist);
    // Writes the name and date_modified only: a caller's copy of the count or criteria may be stale.
    Status renamePlaylist(std::int64_t id, const QString& name);
    // The entries go with the row (the schema cascades).
    Status deletePlaylist(std::int64_t id);

    Status addTrack(std::int64_t playlistId, std::int64_t trackId);
    // Appends the tracks in the given order as one unit, with addTrack's rules: ids <= 0 and ids of
    // no library track are skipped, a track already present stays where it is, and the count is
    // renewed. A failure leaves the playlist as it was.
    Status addTracks(std::int64_t playlistId, const QList<qint64>& trackIds);
    // Moves the entries at or after the position down by one, then inserts (a track already present is
    // not added again, but the move stays).
    Status insertTrack(std::int64_t playlistId, std::int64_t trackId, std::int64_t position);
    // The ids of the playlist's entries, in no particular order.
    QList<qint64> getTrackIds(std::int64_t playlistId);
    std::optional<std::int64_t> getTrackPosition(std::int64_t playlistId, std::int64_t trackId);
    Status removeTrack(std::int64_t playlistId, std::int64_t trackId);
    // The entries of all these tracks and one recount, as one transaction.
    Status removeTracks(std::int64_t playlistId, const QList<std::int64_t>& trackIds);
    QList<Track> getPlaylistTracks(std::int64_t playlistId);
    // Gives each listed track its index as position, all or nothing.
    Status updateTrackPositions(std::int64_t playlistId, const QList<std::int64_t>& trackIds);

    QList<Track> getSmartPlaylistTracks(const SmartPlaylistCriteria& criteria);
    std::int64_t getSmartPlaylistTrackCount(const SmartPlaylistCriteria& criteria);
    static SmartPlaylistQuery::Condition buildWhereClause(bool matchAll,
                                                          const QList<SmartPlaylistRule>& rules);
    static std::optional<SmartPlaylistQuery::Condition> buildRuleCondition(const SmartPlaylistRule& rule);

    static std::optional<Playlist> playlistFromRow(const DatabaseRow& row);

private:
    static std::int64_t insertRow(DatabaseManager& db, const Playlist& playlist);
    static std::int64_t nextPosition(DatabaseManager::TransactionContext& ctx, std::int64_t playlistId);
    static Status appendOnQueue(DatabaseManager::TransactionContext& ctx, std::int64_t playlistId,
                                const QList<qint64>& trackIds);
    Status placeEntry(std::int64_t playlistId, std::int64_t trackId, std::optional<std::int64_t> position);

    DatabaseManager& db_;
};
