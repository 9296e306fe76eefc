#include "database/StatsDAO.h"

#include "database/DatabaseTime.h"
#include "database/SqliteStatement.h"

#include <QHash>

#include <algorithm>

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

// The plays are counted per track first, so the tracks table is read once per played track rather than
// once per play, and the four figures share that one read.
PlaySummary StatsDAO::getPlaySummary(const std::optional<QDateTime>& since, std::int64_t limit) {
    QString plays =
        QStringLiteral("SELECT track_id, COUNT(*) AS plays FROM play_history WHERE completed = 1");
    if (since) {
        plays += QStringLiteral(" AND played_at >= ?");
    }
    plays += QStringLiteral(" GROUP BY track_id");
    const QString sql =
        QStringLiteral("SELECT p.plays, CAST(t.duration AS REAL), t.artist_name, t.album_id, t.album_title,\n"
                       "       t.genre_name\n"
                       "FROM (%1) p JOIN tracks t ON t.id = p.track_id")
            .arg(plays);
    PlaySummary summary;
    QHash<QString, ArtistStats> artists;
    QHash<std::int64_t, AlbumStats> albums;
    QHash<QString, GenreStats> genres;
    // Column by column from the statement: a row map for each of 100,000 played tracks costs more than
    // the query itself.
    const auto visit = [&](const SqliteStatement& row) {
        const std::int64_t count = row.integerAt(0).value_or(0);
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
        return true;
    };
    (void)db_.forEachRow(sql, sinceParams(since), visit);
    summary.topArtists = mostPlayed(artists.values(), limit, [](const ArtistStats& a) { return a.name; });
    summary.topAlbums = mostPlayed(albums.values(), limit, [](const AlbumStats& a) { return a.title; });
    summary.topGenres = mostPlayed(genres.values(), limit, [](const GenreStats& g) { return g.name; });
    return summary;
}

QList<DailyPlayCount> StatsDAO::getDailyPlayCounts(const QDateTime& since) {
    const DatabaseRows rows = run(
        QStringLiteral("SELECT date(played_at, 'unixepoch', 'localtime') as play_date, COUNT(*) as count\n"
                       "FROM play_history\n"
                       "WHERE completed = 1 AND played_at >= ?\n"
                       "GROUP BY play_date\n"
                       "ORDER BY play_date ASC"),
        {DatabaseTime::seconds(since)});
    QList<DailyPlayCount> result;
    for (const DatabaseRow& row : rows) {
        const auto day = row.value(QStringLiteral("play_date")).text();
        const auto count = row.value(QStringLiteral("count")).integer();
        if (!day || !count) {
            continue;
        }
        const QDate date = QDate::fromString(*day, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            continue;
        }
        result.append({date.startOfDay(), *count});
    }
    return result;
}
