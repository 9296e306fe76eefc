/*
 * Runs queries on the artists table and turns their rows into Artist values. Lists and single
 * lookups go through select(), which drops rows without a readable id or name. The search gathers
 * matching ids first and then loads those artists within the same perform() call.
 */
#include "database/ArtistDAO.h"

#include "database/IdList.h"
#include "shared/Formatting.h"

namespace {

// The rows that read as artists, in their order.
QList<Artist> artistsFromRows(const DatabaseRows& rows) {
    QList<Artist> artists;
    artists.reserve(rows.size());
    for (const DatabaseRow& row : rows) {
        if (auto artist = ArtistDAO::artistFromRow(row)) {
            artists.append(std::move(*artist));
        }
    }
    return artists;
}

} // namespace

ArtistDAO::ArtistDAO(DatabaseManager& db) : db_(db) {}

QList<Artist> ArtistDAO::select(const QString& sql, const DatabaseParams& params) {
    const DatabaseRows rows = db_.query(sql, params);
    return artistsFromRows(rows);
}

QList<Artist> ArtistDAO::getAllArtists(std::optional<std::int64_t> limit, std::int64_t offset) {
    QString sql = QStringLiteral("SELECT * FROM artists ORDER BY name_sort");
    // The offset counts only together with a limit, and a negative one is raised to 0: limit 50
    // with offset -10 gives " LIMIT 50 OFFSET 0".
    if (limit) {
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(*limit).arg(std::max<std::int64_t>(offset, 0));
    }
    return select(sql);
}

QList<Artist> ArtistDAO::getArtistsPage(std::int64_t limit, std::int64_t offset) {
    return select(QStringLiteral("SELECT * FROM artists ORDER BY name_sort LIMIT ? OFFSET ?"),
                  {limit, offset});
}

std::optional<Artist> ArtistDAO::getArtist(std::int64_t id) {
    const QList<Artist> artists = select(QStringLiteral("SELECT * FROM artists WHERE id = ?"), {id});
    return artists.isEmpty() ? std::nullopt : std::optional(artists.first());
}

// As the album search: the ids from the search index (sort name, name), then the artists kept.
std::optional<Artist> ArtistDAO::getArtistByName(const QString& name) {
    const QList<Artist> found =
        select(QStringLiteral("SELECT * FROM artists WHERE name = ? LIMIT 1"), {name});
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

QList<Artist> ArtistDAO::searchArtists(const QString& query, std::int64_t limit) {
    // "be" becomes "%be%" and matches anywhere in the name. An empty query becomes "%%", which
    // matches every name, so only the limit bounds the result.
    const QString like = QStringLiteral("%") + query + QStringLiteral("%");
    const DatabaseRows rows = db_.perform([&] {
        std::vector<std::int64_t> ids;
        (void)db_.forEachIntegerOnQueue(
            QStringLiteral("SELECT id FROM artists\nWHERE name LIKE ?\nORDER BY name_sort\nLIMIT ?"),
            {like, limit}, [&](std::int64_t id) {
                ids.push_back(id);
                return true;
            });
        // The ids arrive sorted by name_sort and cut to the limit, and the lookup has to keep that
        // order for the result.
        return IdList::rowsInOrderOnQueue(db_, "artists", ids);
    });
    return artistsFromRows(rows);
}

std::optional<Artist> ArtistDAO::artistFromRow(const DatabaseRow& row) {
    const auto id = row.value(QStringLiteral("id")).integer();
    const auto name = row.value(QStringLiteral("name")).text();
    // Without an id or a name the row gives no artist, and artistsFromRows() leaves it out.
    if (!id || !name) {
        return std::nullopt;
    }
    Artist a;
    a.id = *id;
    a.name = *name;
    // A null sort name is derived from the name, and null counts below read as 0, while a null
    // image path stays empty.
    a.nameSort = row.value(QStringLiteral("name_sort")).text().value_or(sortName(*name));
    a.albumCount = row.value(QStringLiteral("album_count")).integer().value_or(0);
    a.trackCount = row.value(QStringLiteral("track_count")).integer().value_or(0);
    a.profileImagePath = row.value(QStringLiteral("profile_image_path")).text();
    return a;
}
