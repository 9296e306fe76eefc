/*
 * Reads and writes the tracks table, and keeps each track's links to artists, albums, genres and
 * composers in step with its name columns. Reads build a statement text and turn its rows into
 * Track values, either through select() or, inside a db_.perform block, through the methods ending
 * in OnQueue. Writes first resolve names to entity ids and then store ids and names in one
 * statement, all within the same perform block. Search and favourites settle the order on ids
 * alone and fetch whole rows afterwards.
 */
#include "database/TrackDAO.h"

#include "database/DatabaseTime.h"
#include "database/FilePathPrefix.h"
#include "database/IdList.h"
#include "database/LibraryEntityResolver.h"
#include "database/TrackRowReader.h"
#include "database/TrackTitleOrder.h"
#include "shared/Formatting.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Every row of a statement as a track; an error part-way keeps the tracks read so far, as a query does.
template <class ForEachRow> QList<Track> readTracks(const ForEachRow& forEachRow) {
    QList<Track> tracks;
    TrackRowReader::StatementReader reader;
    const std::function<bool(const SqliteStatement&)> visit = [&](const SqliteStatement& statement) {
        // A row the reader can't turn into a track is skipped, so the list may be shorter than the
        // number of rows.
        if (auto track = reader.read(statement)) {
            tracks.append(std::move(*track));
        }
        return true;
    };
    (void)forEachRow(visit);
    return tracks;
}

// The text comes from fixed strings, so it can be joined into a statement without a parameter. In
// the album order a NULL album artist falls back to the track's artist, but an empty one does not,
// since COALESCE passes over NULL alone.
QString sortOrderText(TrackSortOrder sort) {
    switch (sort) {
    case TrackSortOrder::album:
        return QStringLiteral("COALESCE(album_artist_name, artist_name) COLLATE NOCASE ASC, year ASC, "
                              "album_title COLLATE NOCASE ASC, track_number ASC");
    case TrackSortOrder::dateAdded:
        return QStringLiteral("date_added DESC");
    case TrackSortOrder::title:
        return QStringLiteral("title COLLATE NOCASE ASC");
    case TrackSortOrder::artist:
        return QStringLiteral("artist_name COLLATE NOCASE ASC");
    case TrackSortOrder::duration:
        return QStringLiteral("duration ASC");
    }
    return QStringLiteral("id");
}

QString albumOrderText(AlbumTrackOrder order) {
    switch (order) {
    case AlbumTrackOrder::trackNumber:
        // SQLite sorts NULL before any number, so tracks without a disc or track number come
        // first. Equal numbers fall back to the sort title.
        return QStringLiteral("disc_number, track_number, title_sort");
    case AlbumTrackOrder::title:
        return QStringLiteral("title_sort");
    case AlbumTrackOrder::duration:
        return QStringLiteral("duration");
    }
    return QStringLiteral("id");
}

// Paging is written into the text as decimal integers, never from outside text.
QString paging(std::optional<std::int64_t> limit, std::int64_t offset) {
    // Without a limit the offset is ignored too, and the whole result is returned.
    if (!limit) {
        return {};
    }
    // A negative offset becomes 0. A limit of 50 with offset 100 gives " LIMIT 50 OFFSET 100",
    // with the leading space that lets it follow an ORDER BY directly.
    return QStringLiteral(" LIMIT %1 OFFSET %2").arg(*limit).arg(std::max<std::int64_t>(offset, 0));
}

QString placeholders(qsizetype count) {
    QString text;
    // Three characters for each mark are slightly more than needed: a count of 3 gives "?, ?, ?",
    // seven characters in a reserve of nine. A count of 0 gives an empty text.
    text.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i) {
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    return text;
}

// One LIKE for each keyword, joined by OR, so a single matching keyword is enough. The caller must
// add exactly `count` patterns to its parameters, in the place this text takes within the
// statement.
QString genreConditions(qsizetype count) {
    QStringList parts;
    for (qsizetype i = 0; i < count; ++i) {
        parts << QStringLiteral("LOWER(genre_name) LIKE ?");
    }
    return parts.join(QStringLiteral(" OR "));
}

// The WHERE text and parameters shared by the radio's pick and count.
QString genreFilter(const QStringList& include, const QStringList& exclude, DatabaseParams& params) {
    // The brackets hold the ORs together. AND binds tighter than OR in SQL, so without them an
    // exclusion added after the text would apply to the last keyword alone. An empty include list
    // would leave "()", which is no valid SQL, so both callers return before they get here.
    QString sql = QStringLiteral("(") + genreConditions(include.size()) + QStringLiteral(")");
    for (const QString& keyword : include) {
        // The keyword may stand anywhere in the genre: "Rock" becomes "%rock%" and matches "Indie
        // Rock". These patterns go in before the excluded ones because their marks come first in
        // the text.
        params << QStringLiteral("%") + keyword.toLower() + QStringLiteral("%");
    }
    if (!exclude.isEmpty()) {
        sql += QStringLiteral(" AND NOT (") + genreConditions(exclude.size()) + QStringLiteral(")");
        for (const QString& keyword : exclude) {
            params << QStringLiteral("%") + keyword.toLower() + QStringLiteral("%");
        }
    }
    return sql;
}

} // namespace

// The rows a file links to, resolved on the database queue.
struct TrackDAO::Links {
    // The names stay beside the ids because the tracks table stores both. An id is unset when the
    // file lacks that tag or the resolver gave none, and is then stored as NULL.
    QString title;
    std::optional<std::int64_t> artistId;
    std::optional<QString> artistName;
    std::optional<std::int64_t> albumId;
    std::optional<std::int64_t> genreId;
    std::optional<std::int64_t> composerId;
};

// The cache is held weakly, so this object does not keep its provider alive. It is handed on to
// each LibraryEntityResolver made here.
TrackDAO::TrackDAO(DatabaseManager& db, std::weak_ptr<EntityCacheProvider> entityCache)
    : db_(db), entityCache_(std::move(entityCache)) {}

// For callers outside a perform block. Code already inside one uses tracksOnQueue, which reads
// rows the same way.
QList<Track> TrackDAO::select(const QString& sql, const DatabaseParams& params) {
    return readTracks([&](const auto& visit) { return db_.forEachRow(sql, params, visit); });
}

QList<Track> TrackDAO::getAllTracks(std::optional<std::int64_t> limit, std::int64_t offset,
                                    TrackSortOrder sort) {
    return select(QStringLiteral("SELECT * FROM tracks ORDER BY ") + sortOrderText(sort) +
                  paging(limit, offset));
}

std::int64_t TrackDAO::getTrackCount() {
    const DatabaseRows rows =
        db_.query(QStringLiteral("SELECT COUNT(*) as count FROM tracks"));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

std::optional<Track> TrackDAO::getTrack(std::int64_t id) {
    const QList<Track> tracks = select(QStringLiteral("SELECT * FROM tracks WHERE id = ?"), {id});
    // No row, or a row the reader could not turn into a track, both answer nothing.
    return tracks.isEmpty() ? std::nullopt : std::optional(tracks.first());
}

QList<Track> TrackDAO::getTracksByAlbum(std::int64_t albumId, AlbumTrackOrder order) {
    return select(QStringLiteral("SELECT * FROM tracks WHERE album_id = ? ORDER BY ") + albumOrderText(order),
                  {albumId});
}

QList<Track> TrackDAO::getTracksByArtist(std::int64_t artistId, std::optional<std::int64_t> limit,
                                         std::int64_t offset) {
    // Newest year first. NULL counts as the smallest value in SQLite, so with DESC the tracks
    // without a year come last.
    return select(QStringLiteral("SELECT * FROM tracks WHERE artist_id = ? ORDER BY year DESC, album_title, "
                                 "track_number") +
                      paging(limit, offset),
                  {artistId});
}

// Turns what the user typed into one FTS5 phrase whose last word is a prefix. The text daft pu,
// with blanks around it, becomes "daft pu"* and finds "Daft Punk": the words must follow each
// other, and the last may be unfinished.
QString TrackDAO::fullTextPattern(const QString& query) {
    QString escaped = query;
    // A double quote inside an FTS5 phrase is written twice. Left single, it would end the phrase
    // early and the rest of the query would be read as search syntax.
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    qsizetype begin = 0;
    qsizetype end = escaped.size();
    auto blank = [&](qsizetype i) {
        return escaped[i] == QLatin1Char(' ') || escaped[i] == QLatin1Char('\t');
    };
    while (begin < end && blank(begin)) {
        ++begin;
    }
    while (end > begin && blank(end - 1)) {
        --end;
    }
    // Nothing but blanks gives an empty pattern, which searchTracks takes as no search at all and
    // answers with an empty list.
    if (begin == end) {
        return {};
    }
    // Inside a quoted phrase FTS5 reads operators, column filters and "*" as plain text.
    return QLatin1Char('"') + escaped.mid(begin, end - begin) + QStringLiteral("\"*");
}

// The first `limit` full-text matches in title_sort order (ties by id). The match ids are read once and
// put in order with the kept title order when it is current; only the rows kept are read whole. Without
// it, few matches have their sort titles sorted, and for many (a short prefix can match half the
// library) the title_sort index is walked up to the limit-th match, fewer steps the more there are.
QList<Track> TrackDAO::fullTextTracksOnQueue(const QString& pattern, std::int64_t limit) {
    // Where reading one sort title per match costs about as much as walking the index to the limit.
    static constexpr size_t manyMatches = 400;
    // integer_list packs all matching rowids into a single value, so the matches arrive as one row
    // instead of one step each. The rowids serve below as ids of the tracks table.
    const Result<std::vector<std::int64_t>> matches = db_.integerListOnQueue(
        QStringLiteral("SELECT integer_list(rowid) FROM tracks_fts WHERE tracks_fts MATCH ?"), {pattern});
    // A failed query looks the same to searchTracks as one without matches, and its LIKE search
    // follows. The limit is tested here because keep() adds an id before it compares, so a limit
    // of 0 would still let one through.
    if (!matches || matches.value().empty() || limit <= 0) {
        return {};
    }
    const std::vector<std::int64_t>& ids = matches.value();
    if (auto ordered = db_.trackTitleOrderOnQueue().firstInOrder(db_, ids, limit, ids.size() > manyMatches)) {
        return tracksInOrderOnQueue(*ordered);
    }
    std::vector<std::int64_t> kept;
    // Answers whether to go on. With a limit of 3 it returns true for the first two ids and false
    // for the third, which is kept and ends the walk.
    const auto keep = [&](std::int64_t id) {
        kept.push_back(id);
        return static_cast<std::int64_t>(kept.size()) < limit;
    };
    if (ids.size() > manyMatches) {
        const std::int64_t maxId = *std::max_element(ids.begin(), ids.end());
        // One flag for each id from 0 to the highest match, so each step of the index walk costs
        // one look-up by position. Matches 3 and 900 need 901 flags. The inner max keeps the size
        // at least 1 even if no id were positive.
        std::vector<bool> matched(static_cast<size_t>(std::max<std::int64_t>(maxId, 0)) + 1);
        for (std::int64_t id : ids) {
            if (id >= 0) {
                matched[static_cast<size_t>(id)] = true;
            }
        }
        (void)db_.forEachIntegerOnQueue(
            QStringLiteral("SELECT id FROM tracks ORDER BY title_sort, id"), {}, [&](std::int64_t id) {
                // The order of the tests matters: the range checks come first so that the flags
                // are never read outside their bounds, and an id that doesn't match returns true
                // at once to continue the walk. Only a match reaches keep(), whose answer then
                // decides.
                return id < 0 || id > maxId || !matched[static_cast<size_t>(id)] || keep(id);
            });
    } else {
        (void)db_.forEachIntegerOnQueue(QStringLiteral("SELECT id FROM tracks WHERE id IN (SELECT value FROM "
                                                       "json_each(?))\nORDER BY title_sort, id"),
                                        {IdList::parameter(ids)}, keep);
    }
    return tracksInOrderOnQueue(kept);
}

// The rows of `ids`, in that order.
QList<Track> TrackDAO::tracksInOrderOnQueue(const std::vector<std::int64_t>& ids) {
    // Remembers the place of each id, so rows can arrive in any order. For the ids 42 and 7 the
    // places are 0 and 1; if row 7 is read first, it goes straight to slot 1. An id given twice
    // keeps its last place, and its track appears once.
    QHash<std::int64_t, qsizetype> position;
    position.reserve(static_cast<qsizetype>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        position.insert(ids[i], static_cast<qsizetype>(i));
    }
    // A slot stays empty when its id has no row or the row could not be read. The last loop passes
    // over such slots, so the result closes up without gaps.
    std::vector<std::optional<Track>> inOrder(ids.size());
    TrackRowReader::StatementReader reader;
    // In the table's order the rows are found in fewer pages than in title order.
    std::vector<std::int64_t> byId = ids;
    std::sort(byId.begin(), byId.end());
    (void)db_.forEachRowOnQueue(
        QStringLiteral("SELECT * FROM tracks WHERE id IN (SELECT value FROM json_each(?))"),
        {IdList::parameter(byId)}, [&](const SqliteStatement& statement) {
            if (auto track = reader.read(statement)) {
                inOrder[static_cast<size_t>(position.value(track->id))] = std::move(track);
            }
            return true;
        });
    QList<Track> tracks;
    tracks.reserve(static_cast<qsizetype>(ids.size()));
    for (auto& track : inOrder) {
        if (track) {
            tracks.append(std::move(*track));
        }
    }
    return tracks;
}

// Tries the full-text index first and falls back to a substring search only when that finds
// nothing. A query with even one full-text match therefore never shows tracks that merely contain
// the text inside a word.
QList<Track> TrackDAO::searchTracks(const QString& query, std::int64_t limit) {
    const QString pattern = fullTextPattern(query);
    if (pattern.isEmpty()) {
        return {};
    }
    // Both searches run in one perform block, which is why they use the OnQueue methods.
    return db_.perform([&] {
        QList<Track> found = fullTextTracksOnQueue(pattern, limit);
        if (!found.isEmpty()) {
            return found;
        }
        // A text no word starts with is rare inside words too: one pass over the table and a sort of the
        // few rows it finds ("+" keeps the planner from walking the title_sort index and reading every
        // row out of order, which takes ten times as long when little matches).
        const QString like = QStringLiteral("%") + query + QStringLiteral("%");
        // The same pattern is bound three times, once for each column, followed by the limit. The
        // id after the sort title gives tracks with equal titles a fixed order.
        return tracksOnQueue(QStringLiteral("SELECT * FROM tracks\n"
                                            "WHERE title LIKE ? OR artist_name LIKE ? OR album_title LIKE ?\n"
                                            "ORDER BY +title_sort, id\n"
                                            "LIMIT ?"),
                             {like, like, like, limit});
    });
}

// The ids are put in title order first and the rows read after them: sorting whole rows would have
// SQLite copy every column of every favourite into its sorter.
QList<Track> TrackDAO::getFavoriteTracks(std::optional<std::int64_t> limit, std::int64_t offset) {
    return db_.perform([&] {
        // The limit and offset apply to this id query, so only the rows of the requested page are
        // read whole afterwards.
        std::vector<std::int64_t> ids;
        (void)db_.forEachIntegerOnQueue(
            QStringLiteral("SELECT id FROM tracks WHERE is_favorite = 1 ORDER BY title_sort, id") +
                paging(limit, offset),
            {}, [&](std::int64_t id) {
                ids.push_back(id);
                return true;
            });
        return tracksInOrderOnQueue(ids);
    });
}

QList<Track> TrackDAO::getTracksInFolder(const QString& folder) {
    // The condition and its parameters both come from FilePathPrefix and belong together: the
    // number of marks in the one must equal the number of values in the other.
    return select(QStringLiteral("SELECT * FROM tracks WHERE ") + FilePathPrefix::condition() +
                      QStringLiteral(" ORDER BY file_path"),
                  FilePathPrefix::params(FilePathPrefix::folderPrefix(folder)));
}

QList<Track> TrackDAO::getTracksAddedSince(const QDateTime& cutoff) {
    // The cutoff itself is included. A track whose date_added is NULL is left out, since a
    // comparison with NULL is never true.
    return select(QStringLiteral("SELECT * FROM tracks WHERE date_added >= ? ORDER BY date_added DESC"),
                  {DatabaseTime::seconds(cutoff)});
}

// Looks up the entity ids for a file's tags. It works directly with the resolver, so it is called
// from within a perform block, as insertTrack and updateTrack do. Artist and genre have to be
// resolved before the album, which takes both ids.
TrackDAO::Links TrackDAO::resolveLinks(const AudioMetadata& metadata) {
    LibraryEntityResolver resolver(db_, entityCache_);
    Links links;
    links.title = TrackInsertRow::titleOf(metadata);
    // The album artist stands for the track's artist when the file has one.
    links.artistName = TrackInsertRow::linkedArtistOf(metadata);
    // Without an artist name the id stays unset, and the album below is then resolved without an
    // artist.
    if (links.artistName) {
        links.artistId = resolver.artist(*links.artistName);
    }
    if (metadata.genre) {
        links.genreId = resolver.genre(*metadata.genre);
    }
    if (metadata.composer) {
        links.composerId = resolver.composer(*metadata.composer);
    }
    if (metadata.album) {
        // The artist passed here is the linked one chosen above, so for a file with an album
        // artist the album is found under that name and not under the performer's.
        links.albumId = resolver.album({*metadata.album, links.artistId, links.artistName, metadata.year,
                                        links.genreId, metadata.genre});
    }
    return links;
}

namespace {

// The columns of TrackDAO::tagValues, in its order.
const QStringList& tagColumns() {
    // The order is a contract with two other places. updateTrack pairs these columns with
    // tagValues by index, and insertTrack binds them by number as parameters 1 to 17. A column
    // added here needs a value in both, and moves the insert's later numbers, 18 to 31, up by one.
    static const QStringList columns = {QStringLiteral("title"),
                                        QStringLiteral("title_sort"),
                                        QStringLiteral("artist_id"),
                                        QStringLiteral("artist_name"),
                                        QStringLiteral("album_id"),
                                        QStringLiteral("album_title"),
                                        QStringLiteral("album_artist_name"),
                                        QStringLiteral("track_number"),
                                        QStringLiteral("disc_number"),
                                        QStringLiteral("year"),
                                        QStringLiteral("genre_id"),
                                        QStringLiteral("genre_name"),
                                        QStringLiteral("composer_id"),
                                        QStringLiteral("composer_name"),
                                        QStringLiteral("duration"),
                                        QStringLiteral("bitrate"),
                                        QStringLiteral("sample_rate")};
    return columns;
}

} // namespace

// artist_name receives the linked artist, which is the album artist when the file has one, while
// album_artist_name receives the file's own tag unchanged.
DatabaseParams TrackDAO::tagValues(const Links& l, const AudioMetadata& m) {
    return {l.title,       sortName(l.title), l.artistId,   l.artistName, l.albumId,   m.album,
            m.albumArtist, m.trackNumber,     m.discNumber, m.year,       l.genreId,   m.genre,
            l.composerId,  m.composer,        m.duration,   m.bitrate,    m.sampleRate};
}

Status TrackDAO::insertTrack(const AudioMetadata& m, std::optional<double> lastScanTime) {
    // The conversion of the texts happens here, before the other overload enters its perform
    // block, so it takes no time inside that block.
    return insertTrack(TrackInsertRow::from(m), lastScanTime);
}

Status TrackDAO::insertTrack(const TrackInsertRow& row, std::optional<double> lastScanTime) {
    // Built once, on the first insert, and reused. The text never varies, so the connection's
    // statement cache, which is keyed by text, can serve the same prepared statement for each
    // track.
    static const QString insertStatement = [] {
        const QStringList columns =
            tagColumns() +
            QStringList{QStringLiteral("file_path"),         QStringLiteral("file_size"),
                        QStringLiteral("date_added"),        QStringLiteral("date_modified"),
                        QStringLiteral("has_artwork"),       QStringLiteral("lyrics"),
                        QStringLiteral("replay_gain_track"), QStringLiteral("replay_gain_album"),
                        QStringLiteral("channel_count"),     QStringLiteral("format_name"),
                        QStringLiteral("bit_depth"),         QStringLiteral("start_time"),
                        QStringLiteral("end_time"),          QStringLiteral("last_scan_time")};
        // One mark for each column, so the two lists can't differ in length: 17 tag columns and 14
        // more make 31.
        QStringList marks(columns.size(), QStringLiteral("?"));
        return QStringLiteral("INSERT INTO tracks (") + columns.join(QStringLiteral(", ")) +
               QStringLiteral(")\nVALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    }();
    return db_.perform([&] {
        const AudioMetadata& m = row.metadata;
        // The links come first because the insert stores their ids. Both steps share one perform
        // block.
        const Links l = resolveLinks(m);
        // In the order of the columns above; the texts bound as they were made ready.
        return db_.executeBoundOnQueue(insertStatement, [&](SqliteStatement& s) {
            // The chain stops at the first value SQLite refuses. The texts are bound without a
            // copy, which holds because `row` belongs to the caller and outlives the statement's
            // run. has_artwork starts at 0, date_added is the present time, and a missing
            // lastScanTime is stored as NULL.
            return s.bindUtf8(1, row.title) && s.bindUtf8(2, row.titleSort) && s.bindInteger(3, l.artistId) &&
                   s.bindUtf8(4, row.artistName) && s.bindInteger(5, l.albumId) && s.bindUtf8(6, row.album) &&
                   s.bindUtf8(7, row.albumArtist) && s.bindInteger(8, m.trackNumber) &&
                   s.bindInteger(9, m.discNumber) && s.bindInteger(10, m.year) && s.bindInteger(11, l.genreId) &&
                   s.bindUtf8(12, row.genre) && s.bindInteger(13, l.composerId) && s.bindUtf8(14, row.composer) &&
                   s.bindReal(15, m.duration) && s.bindInteger(16, m.bitrate) && s.bindInteger(17, m.sampleRate) &&
                   s.bindUtf8(18, row.filePath) && s.bindInteger(19, m.fileSize) &&
                   s.bindReal(20, DatabaseTime::now()) && s.bindReal(21, row.dateModified) &&
                   s.bindInteger(22, 0) && s.bindUtf8(23, row.lyrics) && s.bindReal(24, m.replayGainTrackGain) &&
                   s.bindReal(25, m.replayGainAlbumGain) && s.bindInteger(26, m.channelCount) &&
                   s.bindUtf8(27, row.formatName) && s.bindInteger(28, m.bitDepth) &&
                   s.bindReal(29, m.startTime) && s.bindReal(30, m.endTime) && s.bindReal(31, lastScanTime);
        });
    });
}

// Rewrites the row of one file after its tags were read again, found by its path. The columns
// date_added, has_artwork, start_time and end_time are not in the list, so they keep what they
// had; play counts, rating and favourite are untouched as well.
Status TrackDAO::updateTrack(const AudioMetadata& m, const QString& filePath,
                             std::optional<double> lastScanTime) {
    static const QStringList columns = tagColumns() + QStringList{QStringLiteral("file_size"),
                                                                  QStringLiteral("date_modified"),
                                                                  QStringLiteral("lyrics"),
                                                                  QStringLiteral("replay_gain_track"),
                                                                  QStringLiteral("replay_gain_album"),
                                                                  QStringLiteral("channel_count"),
                                                                  QStringLiteral("format_name"),
                                                                  QStringLiteral("bit_depth")};
    static const QString current = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                   QStringLiteral(" FROM tracks WHERE file_path = ?");
    return db_.perform([&] {
        const Links l = resolveLinks(m);
        // Runs parallel to `columns`: 17 tag values, then 8 file values. The loop below compares
        // and binds by index, so both lists must change together.
        const DatabaseParams values = tagValues(l, m) + DatabaseParams{m.fileSize,
                                                                       DatabaseTime::seconds(m.dateModified),
                                                                       m.lyrics,
                                                                       m.replayGainTrackGain,
                                                                       m.replayGainAlbumGain,
                                                                       m.channelCount,
                                                                       m.formatName,
                                                                       m.bitDepth};
        // A column that already holds exactly the new value is left out: set again, it would cost its
        // index an entry taken out and put back, and the log the pages (a rescan rewrites files whose
        // tags mostly did not change). Column names come from the list above, never from outside.
        const DatabaseRows stored = db_.queryOnQueue(current, {filePath});
        QString sql = QStringLiteral("UPDATE tracks SET ");
        DatabaseParams params;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // A missing row, or a column the row does not contain, counts as different, so the new
            // value is written. The contains() test is needed because value() alone could not tell
            // an absent column from a stored NULL.
            const bool same = !stored.isEmpty() && stored.first().contains(columns[i]) &&
                              stored.first().value(columns[i]) == values[i];
            if (!same) {
                sql += columns[i] + QStringLiteral(" = ?, ");
                params << values[i];
            }
        }
        // This assignment is always present, so the SET list is never empty, and it closes the
        // trailing comma of the loop. If only the year changed, the text reads "SET year = ?,
        // last_scan_time = COALESCE(?, last_scan_time)". COALESCE keeps the stored time when none
        // was given.
        sql += QStringLiteral("last_scan_time = COALESCE(?, last_scan_time)\nWHERE file_path = ?");
        params << lastScanTime << filePath;
        return db_.executeOnQueue(sql, params);
    });
}

QList<Track> TrackDAO::getRandomTracksByGenres(const QStringList& include, std::int64_t limit,
                                               const QSet<std::int64_t>& excludedIds,
                                               const QStringList& exclude) {
    // No genres asked for means no tracks, not all of them.
    if (include.isEmpty()) {
        return {};
    }
    DatabaseParams params;
    // genreFilter also fills params, included keywords first and then excluded ones. The ids and
    // the limit are added after it in the order their marks appear in the text.
    QString sql = QStringLiteral("SELECT * FROM tracks WHERE ") + genreFilter(include, exclude, params);
    if (!excludedIds.isEmpty()) {
        sql += QStringLiteral(" AND id NOT IN (") + placeholders(excludedIds.size()) + QStringLiteral(")");
        for (std::int64_t id : excludedIds) {
            params << id;
        }
    }
    // Each matching track gets a random sort key before the limit cuts the list, so the whole
    // match is read however small the limit is. A track can't appear twice in one pick.
    sql += QStringLiteral(" ORDER BY RANDOM() LIMIT ?");
    params << limit;
    return select(sql, params);
}

// Uses the same genre filter as getRandomTracksByGenres but takes no excluded ids, so the count
// includes tracks that a pick would pass over.
std::int64_t TrackDAO::countTracksByGenres(const QStringList& include, const QStringList& exclude) {
    if (include.isEmpty()) {
        return 0;
    }
    DatabaseParams params;
    const QString sql =
        QStringLiteral("SELECT COUNT(*) as count FROM tracks WHERE ") + genreFilter(include, exclude, params);
    const DatabaseRows rows = db_.query(sql, params);
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

QList<GenreTrackCount> TrackDAO::getGenreTrackCounts() {
    // Tracks without a genre are left out of the counts. They would otherwise form a group of
    // their own with a NULL name.
    const DatabaseRows rows = db_.query(QStringLiteral("SELECT genre_name, COUNT(*) AS count FROM tracks "
                                                       "WHERE genre_name IS NOT NULL GROUP BY genre_name"));
    QList<GenreTrackCount> counts;
    counts.reserve(rows.size());
    for (const DatabaseRow& row : rows) {
        if (const std::optional<QString> name = row.value(QStringLiteral("genre_name")).text()) {
            counts.append({*name, row.value(QStringLiteral("count")).integer().value_or(0)});
        }
    }
    return counts;
}

// Deletes those of the given entities that nothing refers to any more. Only the ids passed in are
// considered, and one still in use is left alone, so callers may pass ids they merely suspect. It
// runs after the tracks were changed or removed, since it looks at the links as they are now.
void TrackDAO::deleteOrphanedEntities(const QSet<std::int64_t>& artistIds, const QSet<std::int64_t>& albumIds,
                                      const QSet<std::int64_t>& genreIds,
                                      const QSet<std::int64_t>& composerIds) {
    struct Pass {
        // Refers to the caller's set without copying it, so a Pass must not outlive the call.
        const QSet<std::int64_t>& ids;
        const char* head;
        // The IS NOT NULL in each subquery is essential. If the list held a single NULL, NOT IN
        // would never be true and nothing would be deleted.
        const char* tail;
    };
    // Albums first, so an artist whose last album goes now goes in the same call.
    const Pass passes[] = {
        {albumIds, "DELETE FROM albums WHERE id IN (",
         ") AND id NOT IN (SELECT DISTINCT album_id FROM tracks WHERE album_id IS NOT NULL)"},
        {artistIds, "DELETE FROM artists WHERE id IN (",
         ") AND id NOT IN (SELECT DISTINCT artist_id FROM tracks WHERE artist_id IS NOT NULL) "
         "AND id NOT IN (SELECT DISTINCT artist_id FROM albums WHERE artist_id IS NOT NULL)"},
        {genreIds, "DELETE FROM genres WHERE id IN (",
         ") AND id NOT IN (SELECT DISTINCT genre_id FROM tracks WHERE genre_id IS NOT NULL)"},
        {composerIds, "DELETE FROM composers WHERE id IN (",
         ") AND id NOT IN (SELECT DISTINCT composer_id FROM tracks WHERE composer_id IS NOT NULL)"}};
    // SQLite caps the number of parameters of one statement; large sets go in slices.
    constexpr qsizetype kSlice = 500;
    db_.perform([&] {
        for (const Pass& pass : passes) {
            const QList<std::int64_t> ids(pass.ids.begin(), pass.ids.end());
            // 1,200 ids go as slices of 500, 500 and 200. An empty set never enters the loop, so
            // no statement with an empty "IN ()" is sent.
            for (qsizetype from = 0; from < ids.size(); from += kSlice) {
                const QList<std::int64_t> slice = ids.mid(from, kSlice);
                DatabaseParams params(slice.begin(), slice.end());
                (void)db_.executeOnQueue(
                    QLatin1String(pass.head) + placeholders(slice.size()) + QLatin1String(pass.tail), params);
            }
        }
    });
}

// The resolver is made for this one call and works inside the perform block. The same holds for
// the genre and composer versions below.
std::optional<std::int64_t> TrackDAO::findOrCreateArtist(const QString& name) {
    return db_.perform([&] { return LibraryEntityResolver(db_, entityCache_).artist(name); });
}

std::optional<std::int64_t> TrackDAO::findOrCreateGenre(const QString& name) {
    return db_.perform([&] { return LibraryEntityResolver(db_, entityCache_).genre(name); });
}

std::optional<std::int64_t> TrackDAO::findOrCreateComposer(const QString& name) {
    return db_.perform([&] { return LibraryEntityResolver(db_, entityCache_).composer(name); });
}

std::optional<Track> TrackDAO::trackFromRow(const DatabaseRow& row) {
    return TrackRowReader::fromRow(row);
}

// The counterpart of select() for code already inside a perform block, such as the LIKE search in
// searchTracks.
QList<Track> TrackDAO::tracksOnQueue(const QString& sql, const DatabaseParams& params) {
    return readTracks([&](const auto& visit) { return db_.forEachRowOnQueue(sql, params, visit); });
}

// For rows already held as maps. The statement readers above skip that step and build tracks
// straight from the columns. Rows that give no track are dropped.
QList<Track> TrackDAO::tracksFromRows(const DatabaseRows& rows) {
    QList<Track> tracks;
    tracks.reserve(rows.size());
    for (const DatabaseRow& row : rows) {
        if (auto track = trackFromRow(row)) {
            tracks.append(std::move(*track));
        }
    }
    return tracks;
}

namespace {

// What the edited row needs to know of the stored one.
struct StoredAlbumLink {
    std::optional<std::int64_t> albumId;
    // True for any stored album title, even an empty one; false when the column is NULL.
    bool titled = false;
    // An empty album artist counts as none, so the track's artist then decides the album.
    bool ownAlbumArtist = false;
    std::optional<QString> albumArtist;
    std::optional<QString> artist;
};

StoredAlbumLink storedAlbumLink(DatabaseManager& db, std::int64_t trackId) {
    const DatabaseRows rows = db.queryOnQueue(
        QStringLiteral(
            "SELECT album_id, album_title, album_artist_name, artist_name FROM tracks WHERE id = ?"),
        {trackId});
    StoredAlbumLink link;
    // A track that does not exist gives a link with nothing set, and the album update then has no
    // stored album to move.
    if (rows.isEmpty()) {
        return link;
    }
    const DatabaseRow& row = rows.first();
    link.albumId = row.value(QStringLiteral("album_id")).integer();
    link.titled = row.value(QStringLiteral("album_title")).text().has_value();
    link.albumArtist = row.value(QStringLiteral("album_artist_name")).text();
    link.ownAlbumArtist = link.albumArtist && !link.albumArtist->isEmpty();
    link.artist = row.value(QStringLiteral("artist_name")).text();
    return link;
}

} // namespace

// Collects the changed fields into one UPDATE. Each field has three states: unchanged leaves its
// column out, set writes the new value, cleared writes NULL. The title is the exception, as
// clearing it does nothing.
Status TrackDAO::updateTrackTags(std::int64_t trackId, const TrackTagChanges& c) {
    if (trackId <= 0) {
        return Status::failure(QStringLiteral("not a library track"));
    }
    return db_.perform([&]() -> Status {
        LibraryEntityResolver resolver(db_, entityCache_);
        QStringList clauses;
        DatabaseParams params;
        // Adds a column and its value together, so the n-th mark always gets the n-th value. The
        // track id goes in after all of them, for the mark in the WHERE clause. Column names are
        // literals in this class, not text from a caller.
        auto assign = [&](const char* column, DatabaseValue value) {
            clauses << QLatin1String(column) + QStringLiteral(" = ?");
            params << std::move(value);
        };
        // A set name links the track to its entity, a cleared one unlinks it.
        auto link = [&](const FieldChange<QString>& change, const char* idColumn, const char* nameColumn,
                        auto resolve) {
            if (change.isUnchanged()) {
                return;
            }
            // The resolver is asked only for a set name. A cleared one stores NULL as the id
            // without looking anything up.
            assign(idColumn, change.isSet() ? resolve(change.value()) : std::nullopt);
            assign(nameColumn, change.newValue());
        };
        if (c.title.isSet()) {
            assign("title", c.title.value());
            // The sort title has to change along with the title, because search, favourites and
            // album lists order by it.
            assign("title_sort", sortName(c.title.value()));
        }
        link(c.artist, "artist_id", "artist_name",
             [&](const QString& name) { return resolver.artist(name); });
        if (!c.albumArtist.isUnchanged()) {
            assign("album_artist_name", c.albumArtist.newValue());
        }
        // Adds the album columns through assign and may also update the albums table. A failure
        // returns here, before any tag of the track is written.
        if (Status album = updateAlbumLink(trackId, c, resolver, assign); !album) {
            return album;
        }
        // The three number fields are handled alike. Pointers are kept in the pairs so that the
        // changes themselves are not copied.
        for (const auto& [change, column] :
             {std::pair{&c.trackNumber, "track_number"}, std::pair{&c.discNumber, "disc_number"},
              std::pair{&c.year, "year"}}) {
            if (!change->isUnchanged()) {
                assign(column, change->newValue());
            }
        }
        link(c.genre, "genre_id", "genre_name", [&](const QString& name) { return resolver.genre(name); });
        link(c.composer, "composer_id", "composer_name",
             [&](const QString& name) { return resolver.composer(name); });
        // With nothing to change there is no valid UPDATE to send, as SET needs at least one
        // column. This counts as success.
        if (clauses.isEmpty()) {
            return {};
        }
        params << trackId;
        return db_.executeOnQueue(QStringLiteral("UPDATE tracks SET ") + clauses.join(QStringLiteral(", ")) +
                                      QStringLiteral(" WHERE id = ?"),
                                  params);
    });
}

// The album follows the album artist, or the artist when the track has no album artist of its own: an
// Artist edit on one track of a compilation leaves "Various Artists" its album.
Status TrackDAO::updateAlbumLink(std::int64_t trackId, const TrackTagChanges& c,
                                 LibraryEntityResolver& resolver,
                                 const std::function<void(const char*, DatabaseValue)>& assign) {
    if (c.album.isClear()) {
        // Only the track's link is removed. The album's own row stays, and deleteOrphanedEntities
        // can delete it later if no track uses it.
        assign("album_id", std::nullopt);
        assign("album_title", std::nullopt);
        return {};
    }
    // Only these three fields decide which album a track belongs to. An edit of genre or year
    // alone leaves the album link as it is.
    if (c.albumArtist.isUnchanged() && c.artist.isUnchanged() && c.album.isUnchanged()) {
        return {};
    }
    // The track's row is still unedited at this point, because its UPDATE runs after this method.
    // The values read are those from before the edit.
    const StoredAlbumLink stored = storedAlbumLink(db_, trackId);
    // Stays unset when no case below applies. An artist edit on a track with its own album artist
    // and no new album is such a case: the album is then left alone.
    std::optional<QString> albumArtist;
    if (c.albumArtist.isSet()) {
        // An album artist set in this edit comes before everything else, including an artist set
        // at the same time.
        albumArtist = c.albumArtist.value();
    } else if (c.artist.isSet() && (c.albumArtist.isClear() || !stored.ownAlbumArtist)) {
        // The new artist decides only if no album artist remains, either because this edit clears
        // it or because the track had none.
        albumArtist = c.artist.value();
    } else if (c.albumArtist.isUnchanged() && stored.ownAlbumArtist && c.album.isSet()) {
        // A new album title on a compilation track keeps its stored album artist, even if the
        // track's artist is edited in the same step.
        albumArtist = stored.albumArtist;
    } else if (c.artist.isUnchanged() && c.album.isSet() && stored.artist && !stored.artist->isEmpty()) {
        // A new album alone is found under the artist the track already has, as a scan would.
        albumArtist = stored.artist;
    }
    const std::optional<std::int64_t> albumArtistId =
        albumArtist ? resolver.artist(*albumArtist) : std::nullopt;
    if (c.album.isUnchanged()) {
        // Without a new artist, a linked album or an album title there is nothing to move, and the
        // track's other changes go ahead. Otherwise the albums row is changed and the track keeps
        // its album_id: for album 12, every track linked to 12 sees the new artist.
        if (!albumArtist || !stored.albumId || !stored.titled) {
            return {};
        }
        // A new artist without a new album moves the track's whole current album to that artist.
        return db_.executeOnQueue(
            QStringLiteral("UPDATE albums SET artist_id = ?, artist_name = ? WHERE id = ?"),
            {albumArtistId, albumArtist, *stored.albumId});
    }
    // Only a genre set in this same edit is passed on to the album; the track's stored genre is
    // not consulted.
    const std::optional<std::int64_t> genreId =
        c.genre.isSet() ? resolver.genre(c.genre.value()) : std::nullopt;
    const auto albumId = resolver.album(
        {c.album.value(), albumArtistId, albumArtist, c.year.newValue(), genreId, c.genre.newValue()});
    // Id and title are assigned together, so the stored title always names the album the track is
    // linked to.
    assign("album_id", albumId);
    assign("album_title", c.album.value());
    return {};
}

// Updates the counters on the track's own row. It adds nothing to play_history, the table the
// listening statistics are read from.
Status TrackDAO::recordPlay(std::int64_t trackId, const QDateTime& playedAt) {
    if (trackId <= 0) {
        return Status::failure(QStringLiteral("not a library track"));
    }
    return db_.perform([&] {
        return db_.executeOnQueue(
            QStringLiteral("UPDATE tracks SET play_count = play_count + 1, last_played = ? WHERE id = ?"),
            {DatabaseTime::seconds(playedAt), trackId});
    });
}

Status TrackDAO::setFavorite(std::int64_t trackId, bool favorite) {
    if (trackId <= 0) {
        return Status::failure(QStringLiteral("not a library track"));
    }
    return db_.perform([&] {
        return db_.executeOnQueue(QStringLiteral("UPDATE tracks SET is_favorite = ? WHERE id = ?"),
                                  {favorite, trackId});
    });
}

// No rating stores NULL, which removes an earlier one. The range of the number is not checked
// here.
Status TrackDAO::setRating(std::int64_t trackId, std::optional<std::int64_t> rating) {
    if (trackId <= 0) {
        return Status::failure(QStringLiteral("not a library track"));
    }
    return db_.perform([&] {
        return db_.executeOnQueue(QStringLiteral("UPDATE tracks SET rating = ? WHERE id = ?"),
                                  {rating, trackId});
    });
}

// Gives all the tracks one rating within a single transaction. An empty list runs no statement and
// succeeds.
Status TrackDAO::setRatings(const QList<qint64>& trackIds, std::optional<std::int64_t> rating) {
    return db_.performTransaction([&](DatabaseManager::TransactionContext& ctx) -> Status {
        for (const std::int64_t trackId : trackIds) {
            if (trackId <= 0) {
                // Ids that cannot belong to a library track are passed over, so they don't stop
                // the rest. setRating, by contrast, reports such an id as a failure.
                continue;
            }
            if (Status rated = ctx.execute(QStringLiteral("UPDATE tracks SET rating = ? WHERE id = ?"),
                                           {rating, trackId});
                !rated) {
                // The first failed update ends the loop, and its status becomes the result of the
                // transaction's body.
                return rated;
            }
        }
        return Status::success();
    });
}
