/*
 * Keeps files from outside the library in two tables: one row per stored file, and list entries
 * that point at it by track_id and order it by position. Adding writes both rows in one
 * transaction; reading joins them, so a file without an entry is not returned. Removal deletes
 * entries first and then the stored files nothing lists, except those the caller keeps. Ids are
 * positive in the tables and in the arguments here, but negative in the Track values handed out;
 * externalId turns them back.
 */
#include "database/ExternalTrackDAO.h"

#include "database/DatabaseTime.h"
#include "shared/Formatting.h"

ExternalTrackDAO::ExternalTrackDAO(DatabaseManager& db) : db_(db) {}

// Stores the file and its list entry under the same time. A missing title becomes "Unknown", which
// also gives the sort title, and has_artwork starts as 0.
std::optional<std::int64_t> ExternalTrackDAO::addExternalTrack(const AudioMetadata& m) {
    const QString title = m.title.value_or(QStringLiteral("Unknown"));
    const double now = DatabaseTime::now();
    // The row and its list entry as one unit, so two additions can never take the same position.
    std::int64_t id = 0;
    // The lambda can report only a Status, so the new row id leaves through the captured variable
    // and counts only if the whole transaction succeeded.
    const Status added = db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        // The values are bound by place, so their order must match the column list exactly; absent
        // optional fields go in as NULL.
        id = ctx.manager.insertOnQueue(
            QStringLiteral("INSERT INTO external_tracks (\n"
                           "    title, title_sort, artist_name, album_title, album_artist_name,\n"
                           "    track_number, disc_number, year, genre_name, composer_name,\n"
                           "    duration, bitrate, sample_rate, channel_count, bit_depth,\n"
                           "    format_name, file_path, file_size, date_added, has_artwork,\n"
                           "    lyrics, replay_gain_track, replay_gain_album\n"
                           ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {title,
             sortName(title),
             m.artist,
             m.album,
             m.albumArtist,
             m.trackNumber,
             m.discNumber,
             m.year,
             m.genre,
             m.composer,
             m.duration,
             m.bitrate,
             m.sampleRate,
             m.channelCount,
             m.bitDepth,
             m.formatName,
             m.filePath,
             m.fileSize,
             now,
             0,
             m.lyrics,
             m.replayGainTrackGain,
             m.replayGainAlbumGain});
        // Failing here ends the transaction before a list entry could point at a file that was not
        // stored.
        if (id < 1) {
            return Status::failure(QStringLiteral("the file could not be stored"));
        }
        // One past the highest position: an empty list gives -1 + 1 = 0, and positions 0, 1, 4
        // give 5. Gaps left by removals are not refilled, so a new file comes last.
        const DatabaseRows rows = ctx.query(QStringLiteral(
            "SELECT COALESCE(MAX(position), -1) + 1 as next_pos FROM external_playlist_tracks"));
        const std::int64_t position =
            rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("next_pos")).integer().value_or(0);
        return ctx.execute(
            QStringLiteral("    INSERT INTO external_playlist_tracks (track_id, position, date_added)\n"
                           "    VALUES (?, ?, ?)"),
            {id, position, now});
    });
    return added ? std::optional(id) : std::nullopt;
}

// Rows that trackFromRow refuses are skipped, so the result can be shorter than the list.
QList<Track> ExternalTrackDAO::getAllExternalTracks() {
    const DatabaseRows rows = db_.perform([&] {
        return db_.queryOnQueue(
            QStringLiteral("SELECT et.* FROM external_tracks et\n"
                           "INNER JOIN external_playlist_tracks ept ON et.id = ept.track_id\n"
                           "ORDER BY ept.position"));
    });
    QList<Track> tracks;
    for (const DatabaseRow& row : rows) {
        if (auto t = trackFromRow(row)) {
            tracks.append(std::move(*t));
        }
    }
    return tracks;
}

std::optional<Track> ExternalTrackDAO::listedTrack(const QString& filePath) {
    const QString sql = QStringLiteral("SELECT et.* FROM external_tracks et\n"
                                       "INNER JOIN external_playlist_tracks ept ON et.id = ept.track_id\n"
                                       "WHERE et.file_path = ?\n"
                                       "ORDER BY ept.position LIMIT 1");
    const DatabaseRows rows = db_.query(sql, {filePath});
    return rows.isEmpty() ? std::nullopt : trackFromRow(rows.first());
}

// The ids must be positive external ids; a Track's own negative id would match no entry. Every
// entry of an id goes, and an id without one is no error. The first failure ends the transaction,
// so entries and stored files change together or not at all.
Status ExternalTrackDAO::removeFromList(const QList<std::int64_t>& externalIds,
                                        const QSet<std::int64_t>& keep) {
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        for (const std::int64_t id : externalIds) {
            if (Status removed = ctx.execute(
                    QStringLiteral("DELETE FROM external_playlist_tracks WHERE track_id = ?"), {id});
                !removed) {
                return removed;
            }
        }
        return deleteUnlisted(ctx, keep);
    });
}

Status ExternalTrackDAO::clearList(const QSet<std::int64_t>& keep) {
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        if (Status cleared = ctx.execute(QStringLiteral("DELETE FROM external_playlist_tracks")); !cleared) {
            return cleared;
        }
        return deleteUnlisted(ctx, keep);
    });
}

// Runs the clean-up in a transaction of its own, for files that were kept earlier and are no
// longer needed. The private overload works inside a transaction already open, after the caller's
// list changes, so it sees the list as they left it.
Status ExternalTrackDAO::deleteUnlisted(const QSet<std::int64_t>& keep) {
    return db_.performTransaction(
        [&](DatabaseManager::TransactionContext& ctx) -> Status { return deleteUnlisted(ctx, keep); });
}

Status ExternalTrackDAO::deleteUnlisted(DatabaseManager::TransactionContext& ctx,
                                        const QSet<std::int64_t>& keep) {
    const DatabaseRows rows = ctx.query(QStringLiteral(
        "SELECT id FROM external_tracks WHERE id NOT IN (SELECT track_id FROM external_playlist_tracks)"));
    for (const DatabaseRow& row : rows) {
        const std::int64_t id = row.value(QStringLiteral("id")).integer().value_or(0);
        // A kept file stays stored without a list entry until a later call leaves it out of the
        // set. With files 1, 2 and 3 unlisted and 2 kept, this deletes 1 and 3.
        if (id <= 0 || keep.contains(id)) {
            continue;
        }
        if (Status deleted = ctx.execute(QStringLiteral("DELETE FROM external_tracks WHERE id = ?"), {id});
            !deleted) {
            return deleted;
        }
    }
    return {};
}

// A Track with id -7 gives 7; zero and positive ids give nothing.
std::optional<std::int64_t> ExternalTrackDAO::externalId(const Track& track) {
    return track.id < 0 ? std::optional(-track.id) : std::nullopt;
}

// Builds a Track only when the id is positive and title, duration, path, size and added date are
// all present in their exact kinds; an integer in duration, say, counts as missing. Other columns
// may be NULL or absent, which both read as an empty optional.
std::optional<Track> ExternalTrackDAO::trackFromRow(const DatabaseRow& row) {
    auto text = [&](const char* c) { return row.value(QLatin1String(c)).text(); };
    auto integer = [&](const char* c) { return row.value(QLatin1String(c)).integer(); };
    auto real = [&](const char* c) { return row.value(QLatin1String(c)).real(); };
    const auto id = integer("id");
    const auto title = text("title");
    const auto duration = real("duration");
    const auto filePath = text("file_path");
    const auto fileSize = integer("file_size");
    const auto dateAdded = real("date_added");
    if (!id || *id <= 0 || !title || !duration || !filePath || !fileSize || !dateAdded) {
        return std::nullopt;
    }
    Track t;
    // Negated so it cannot equal a library track's id; externalId undoes this.
    t.id = -*id;
    t.title = *title;
    t.titleSort = text("title_sort").value_or(sortName(*title));
    t.artistName = text("artist_name");
    t.albumTitle = text("album_title");
    t.albumArtistName = text("album_artist_name");
    t.genreName = text("genre_name");
    t.composerName = text("composer_name");
    t.formatName = text("format_name");
    t.lyrics = text("lyrics");
    t.trackNumber = integer("track_number");
    t.discNumber = integer("disc_number");
    t.year = integer("year");
    t.bitrate = integer("bitrate");
    t.sampleRate = integer("sample_rate");
    t.channelCount = integer("channel_count");
    t.bitDepth = integer("bit_depth");
    t.duration = *duration;
    t.filePath = *filePath;
    t.fileSize = *fileSize;
    t.dateAdded = DatabaseTime::fromSeconds(*dateAdded);
    // No modification time is read from the row, so the added date stands in for it.
    t.dateModified = t.dateAdded;
    // A NULL or missing flag compares unequal to 1 and so means no artwork.
    t.hasArtwork = integer("has_artwork") == 1;
    t.replayGainTrackGain = real("replay_gain_track");
    t.replayGainAlbumGain = real("replay_gain_album");
    return t;
}
