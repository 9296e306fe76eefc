#include "database/StatsDAO.h"

#include "database/DatabaseTime.h"

namespace {

DatabaseParams sinceParams(const std::optional<QDateTime>& since) {
    return since ? DatabaseParams{DatabaseTime::seconds(*since)} : DatabaseParams{};
}

} // namespace

StatsDAO::StatsDAO(DatabaseManager& db) : db_(db) {}

DatabaseRows StatsDAO::run(const QString& sql, const DatabaseParams& params) {
    return db_.perform([&] { return db_.queryOnQueue(sql, params); });
}

std::int64_t StatsDAO::getTotalTrackCount() {
    const DatabaseRows rows = run(QStringLiteral("SELECT COUNT(*) as count FROM tracks"), {});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

double StatsDAO::getTotalListeningTime(const std::optional<QDateTime>& since) {
    QString sql = QStringLiteral("SELECT SUM(t.duration) as total FROM play_history ph\n"
                                 "JOIN tracks t ON ph.track_id = t.id\n"
                                 "WHERE ph.completed = 1");
    if (since) {
        sql += QStringLiteral(" AND ph.played_at >= ?");
    }
    const DatabaseRows rows = run(sql, sinceParams(since));
    return rows.isEmpty() ? 0.0 : rows.first().value(QStringLiteral("total")).real().value_or(0.0);
}

std::int64_t StatsDAO::getTracksPlayedCount(const std::optional<QDateTime>& since) {
    QString sql = QStringLiteral("SELECT COUNT(*) as count FROM play_history WHERE completed = 1");
    if (since) {
        sql += QStringLiteral(" AND played_at >= ?");
    }
    const DatabaseRows rows = run(sql, sinceParams(since));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).integer().value_or(0);
}

DatabaseRows StatsDAO::topList(const QString& head, const QString& tail, const std::optional<QDateTime>& since,
                               std::int64_t limit) {
    QString sql = head;
    if (since) {
        sql += QStringLiteral(" AND ph.played_at >= ?");
    }
    sql += tail;
    DatabaseParams params = sinceParams(since);
    params << limit;
    return run(sql, params);
}

QList<ArtistStats> StatsDAO::getTopArtists(const std::optional<QDateTime>& since, std::int64_t limit) {
    const DatabaseRows rows = topList(
        QStringLiteral("SELECT t.artist_name, COUNT(*) as plays, SUM(t.duration) as total_time\n"
                       "FROM play_history ph JOIN tracks t ON ph.track_id = t.id\n"
                       "WHERE ph.completed = 1 AND t.artist_name IS NOT NULL"),
        QStringLiteral(" GROUP BY t.artist_name ORDER BY plays DESC LIMIT ?"), since, limit);
    QList<ArtistStats> result;
    for (const DatabaseRow& row : rows) {
        if (const auto name = row.value(QStringLiteral("artist_name")).text()) {
            result.append({*name, row.value(QStringLiteral("plays")).integer().value_or(0),
                           row.value(QStringLiteral("total_time")).real().value_or(0.0)});
        }
    }
    return result;
}

QList<AlbumStats> StatsDAO::getTopAlbums(const std::optional<QDateTime>& since, std::int64_t limit) {
    const DatabaseRows rows =
        topList(QStringLiteral("SELECT t.album_title, t.artist_name, t.album_id, COUNT(*) as plays\n"
                               "FROM play_history ph JOIN tracks t ON ph.track_id = t.id\n"
                               "WHERE ph.completed = 1 AND t.album_title IS NOT NULL"),
                QStringLiteral(" GROUP BY t.album_id ORDER BY plays DESC LIMIT ?"), since, limit);
    QList<AlbumStats> result;
    for (const DatabaseRow& row : rows) {
        const auto title = row.value(QStringLiteral("album_title")).text();
        const auto albumId = row.value(QStringLiteral("album_id")).integer();
        if (title && albumId) {
            result.append({*title, row.value(QStringLiteral("artist_name")).text(), *albumId,
                           row.value(QStringLiteral("plays")).integer().value_or(0)});
        }
    }
    return result;
}

QList<GenreStats> StatsDAO::getTopGenres(const std::optional<QDateTime>& since, std::int64_t limit) {
    const DatabaseRows rows = topList(QStringLiteral("SELECT t.genre_name, COUNT(*) as plays\n"
                                                     "FROM play_history ph JOIN tracks t ON ph.track_id = t.id\n"
                                                     "WHERE ph.completed = 1 AND t.genre_name IS NOT NULL"),
                                      QStringLiteral(" GROUP BY t.genre_name ORDER BY plays DESC LIMIT ?"), since,
                                      limit);
    QList<GenreStats> result;
    for (const DatabaseRow& row : rows) {
        if (const auto name = row.value(QStringLiteral("genre_name")).text()) {
            result.append({*name, row.value(QStringLiteral("plays")).integer().value_or(0)});
        }
    }
    return result;
}

QList<DailyPlayCount> StatsDAO::getDailyPlayCounts(const QDateTime& since) {
    const DatabaseRows rows =
        run(QStringLiteral("SELECT date(played_at, 'unixepoch', 'localtime') as play_date, COUNT(*) as count\n"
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
