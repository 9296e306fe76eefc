#include "database/StatsDAO.h"

#include "database/DatabaseTime.h"
#include "database/IdList.h"
#include "database/SqliteStatement.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

DatabaseParams sinceParams(const std::optional<QDateTime>& since) {
    return since ? DatabaseParams{DatabaseTime::seconds(*since)} : DatabaseParams{};
}

// The `limit` entries with the most plays; equal counts in name order, so a page shows the same list
// each time. A negative limit keeps every entry.
template <typename Entry, typename Name>
QList<Entry> mostPlayed(QList<Entry> entries, std::int64_t limit, Name name) {
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return a.playCount != b.playCount ? a.playCount > b.playCount : name(a) < name(b);
    });
    if (limit >= 0 && entries.size() > limit) {
        entries.resize(static_cast<qsizetype>(limit));
    }
    return entries;
}

} // namespace

StatsDAO::StatsDAO(DatabaseManager& db) : db_(db) {}

DatabaseRows StatsDAO::run(const QString& sql, const DatabaseParams& params) {
    return db_.query(sql, params);
}

std::int64_t StatsDAO::getTotalTrackCount() {
    const DatabaseRows rows = run(QStringLiteral("SELECT COUNT(*) as count FROM tracks"), {});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

double StatsDAO::getTotalListeningTime(const std::optional<QDateTime>& since) {
    return getPlaySummary(since, 0).totalListeningTime;
}

std::int64_t StatsDAO::getTracksPlayedCount(const std::optional<QDateTime>& since) {
    QString sql = QStringLiteral("SELECT COUNT(*) as count FROM play_history WHERE completed = 1");
    if (since) {
        sql += QStringLiteral(" AND played_at >= ?");
    }
    const DatabaseRows rows = run(sql, sinceParams(since));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

QList<ArtistStats> StatsDAO::getTopArtists(const std::optional<QDateTime>& since, std::int64_t limit) {
    return getPlaySummary(since, limit).topArtists;
}

QList<AlbumStats> StatsDAO::getTopAlbums(const std::optional<QDateTime>& since, std::int64_t limit) {
    return getPlaySummary(since, limit).topAlbums;
}

QList<GenreStats> StatsDAO::getTopGenres(const std::optional<QDateTime>& since, std::int64_t limit) {
    return getPlaySummary(since, limit).topGenres;
}

// Plays per played track, counted here: SQLite's GROUP BY would sort every play first, which costs
// several times the read itself (the index on completed plays holds the track id).
QHash<std::int64_t, std::int64_t> StatsDAO::playsPerTrack(const std::optional<QDateTime>& since) {
    QString sql = QStringLiteral("SELECT track_id FROM play_history WHERE completed = 1");
    if (since) {
        sql += QStringLiteral(" AND played_at >= ?");
    }
    QHash<std::int64_t, std::int64_t> plays;
    (void)db_.forEachRow(sql, sinceParams(since), [&](const SqliteStatement& row) {
        if (const auto id = row.integerAt(0)) {
            ++plays[*id];
        }
        return true;
    });
    return plays;
}

// The played tracks' rows, in id order: the whole table when they are a good part of it (a scan
// steps through a row several times faster than a look-up finds one), else by their ids.
void StatsDAO::forEachPlayedTrack(const QHash<std::int64_t, std::int64_t>& plays,
                                  const std::function<void(const SqliteStatement&, std::int64_t)>& visit) {
    if (plays.isEmpty()) {
        return;
    }
    const QString columns =
        QStringLiteral("SELECT id, CAST(duration AS REAL), artist_name, album_id, album_title, genre_name\n"
                       "FROM tracks");
    const DatabaseRows top = run(QStringLiteral("SELECT MAX(id) AS top FROM tracks"), {});
    const std::int64_t highestId =
        top.isEmpty() ? 0 : top.first().value(QStringLiteral("top")).integer().value_or(0);
    const auto step = [&](const SqliteStatement& row) {
        const auto found = plays.constFind(row.integerAt(0).value_or(0));
        if (found != plays.constEnd()) {
            visit(row, *found);
        }
        return true;
    };
    if (plays.size() * kScanShare >= highestId) {
        (void)db_.forEachRow(columns, {}, step);
        return;
    }
    std::vector<std::int64_t> ids(plays.keyBegin(), plays.keyEnd());
    std::sort(ids.begin(), ids.end());
    (void)db_.forEachRow(columns + QStringLiteral(" WHERE id IN (SELECT value FROM json_each(?))"),
                         {IdList::parameter(ids)}, step);
}

// The four figures share one read of the played tracks.
PlaySummary StatsDAO::getPlaySummary(const std::optional<QDateTime>& since, std::int64_t limit) {
    PlaySummary summary;
    QHash<QString, ArtistStats> artists;
    QHash<std::int64_t, AlbumStats> albums;
    QHash<QString, GenreStats> genres;
    // Column by column from the statement: a row map for each of 100,000 played tracks costs more than
    // the query itself.
    const auto visit = [&](const SqliteStatement& row, std::int64_t count) {
        const double seconds = row.realAt(1).value_or(0.0) * double(count);
        summary.totalListeningTime += seconds;
        const std::optional<QString> artistName = row.textAt(2);
        if (artistName) {
            ArtistStats& artist = artists[*artistName];
            artist.name = *artistName;
            artist.playCount += count;
            artist.totalDuration += seconds;
        }
        if (const auto albumId = row.integerAt(3)) {
            auto album = albums.find(*albumId);
            if (album == albums.end()) {
                if (const auto title = row.textAt(4))
                    album = albums.insert(*albumId, {*title, artistName, *albumId, 0});
            }
            if (album != albums.end())
                album->playCount += count;
        }
        if (const auto genreName = row.textAt(5)) {
            GenreStats& genre = genres[*genreName];
            genre.name = *genreName;
            genre.playCount += count;
        }
    };
    forEachPlayedTrack(playsPerTrack(since), visit);
    summary.topArtists = mostPlayed(artists.values(), limit, [](const ArtistStats& a) { return a.name; });
    summary.topAlbums = mostPlayed(albums.values(), limit, [](const AlbumStats& a) { return a.title; });
    summary.topGenres = mostPlayed(genres.values(), limit, [](const GenreStats& g) { return g.name; });
    return summary;
}

// The plays in time order, cut at local midnights here: SQLite's date(..., 'localtime') for every play
// and the GROUP BY over its text cost several times the read. The local day is looked up once per day.
QList<DailyPlayCount> StatsDAO::getDailyPlayCounts(const QDateTime& since) {
    QList<DailyPlayCount> result;
    double dayStart = 0;
    double dayEnd = 0;
    (void)db_.forEachRow(
        QStringLiteral("SELECT played_at FROM play_history WHERE completed = 1 AND played_at >= ?\n"
                       "ORDER BY played_at"),
        {DatabaseTime::seconds(since)}, [&](const SqliteStatement& row) {
            const double at = row.realAt(0).value_or(std::nan(""));
            if (!(at >= dayStart && at < dayEnd)) {
                // Beyond any date a calendar shows (or not a number): no day to count it on.
                if (!(std::abs(at) < kLatestSeconds)) {
                    return true;
                }
                const QDate date = QDateTime::fromSecsSinceEpoch(std::int64_t(std::floor(at))).date();
                if (!date.isValid()) {
                    return true;
                }
                dayStart = double(date.startOfDay().toSecsSinceEpoch());
                dayEnd = double(date.addDays(1).startOfDay().toSecsSinceEpoch());
                result.append({date.startOfDay(), 0});
            }
            ++result.last().count;
            return true;
        });
    return result;
}
