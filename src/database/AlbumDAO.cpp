/*
 * Runs queries on the albums table and turns their rows into Album values. Most go through
 * select(), which drops rows that albumFromRow() cannot read, while the search collects ids first
 * and then loads the rows for them. Outside values are bound as parameters, except the integer
 * limits of getAllAlbums() and the ORDER BY text, which must pass isSafeOrderBy() because SQL
 * cannot bind column names.
 */
#include "database/AlbumDAO.h"

#include "database/DatabaseTime.h"
#include "database/IdList.h"
#include "shared/Formatting.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

namespace {

// Stands in for a refused order. The header's default argument repeats this text, so the two have
// to change together.
const QString kDefaultArtistOrder = QStringLiteral("year DESC, title_sort");

QString paging(std::optional<std::int64_t> limit, std::int64_t offset) {
    // Without a limit the offset is ignored as well, since SQLite takes OFFSET only after LIMIT.
    if (!limit) {
        return {};
    }
    return QStringLiteral(" LIMIT %1 OFFSET %2").arg(*limit).arg(std::max<std::int64_t>(offset, 0));
}

// The rows that read as albums, in their order.
QList<Album> albumsFromRows(const DatabaseRows& rows) {
    QList<Album> albums;
    albums.reserve(rows.size());
    for (const DatabaseRow& row : rows) {
        // Unreadable rows are skipped, so a page can hold fewer albums than its limit even when
        // more rows follow.
        if (auto album = AlbumDAO::albumFromRow(row)) {
            albums.append(std::move(*album));
        }
    }
    return albums;
}

} // namespace

AlbumDAO::AlbumDAO(DatabaseManager& db) : db_(db) {}

QList<Album> AlbumDAO::select(const QString& sql, const DatabaseParams& params) {
    const DatabaseRows rows = db_.query(sql, params);
    return albumsFromRows(rows);
}

QList<Album> AlbumDAO::getAllAlbums(std::optional<std::int64_t> limit, std::int64_t offset) {
    return select(QStringLiteral("SELECT * FROM albums ORDER BY title_sort") + paging(limit, offset));
}

QList<Album> AlbumDAO::getAlbumsPage(std::int64_t limit, std::int64_t offset) {
    return select(QStringLiteral("SELECT * FROM albums ORDER BY title_sort LIMIT ? OFFSET ?"),
                  {limit, offset});
}

std::optional<Album> AlbumDAO::getAlbum(std::int64_t id) {
    const QList<Album> albums = select(QStringLiteral("SELECT * FROM albums WHERE id = ?"), {id});
    // Empty covers both an unknown id and a row that lacks a required value.
    return albums.isEmpty() ? std::nullopt : std::optional(albums.first());
}

bool AlbumDAO::isSafeOrderBy(const QString& orderBy) {
    // Comma-separated columns of albums, each optionally with a direction: nothing else gets through.
    static const QRegularExpression term(
        QStringLiteral("^(id|title|title_sort|artist_id|artist_name|year|genre_id|genre_name|track_count|"
                       "total_duration|date_added)( (ASC|DESC))?$"),
        QRegularExpression::CaseInsensitiveOption);
    // The separator is exactly a comma and one space: "year DESC, title_sort" gives two valid
    // terms, while "year DESC,title_sort" stays one term and is refused. An empty text gives one
    // empty term, which is refused too.
    const QStringList terms = orderBy.split(QStringLiteral(", "));
    for (const QString& t : terms) {
        if (!term.match(t).hasMatch()) {
            return false;
        }
    }
    return !terms.isEmpty();
}

QList<Album> AlbumDAO::getAlbumsByArtist(std::int64_t artistId, const QString& orderBy) {
    QString order = orderBy;
    if (!isSafeOrderBy(order)) {
        qCWarning(lcDatabase).noquote() << "Refusing album order" << orderBy;
        order = kDefaultArtistOrder;
    }
    return select(QStringLiteral("SELECT * FROM albums WHERE artist_id = ? ORDER BY ") + order, {artistId});
}

// The matching ids come from the search index (sort title, title, artist name) alone, without reading
// each album out of order; only the albums kept are read whole.
QList<Album> AlbumDAO::searchAlbums(const QString& query, std::int64_t limit) {
    const QString like = QStringLiteral("%") + query + QStringLiteral("%");
    // Both steps run inside one perform() call, which is why they use the OnQueue functions.
    const DatabaseRows rows = db_.perform([&] {
        std::vector<std::int64_t> ids;
        (void)db_.forEachIntegerOnQueue(
            QStringLiteral("SELECT id FROM albums\nWHERE title LIKE ? OR artist_name "
                           "LIKE ?\nORDER BY title_sort\nLIMIT ?"),
            {like, like, limit}, [&](std::int64_t id) {
                ids.push_back(id);
                return true;
            });
        // The ids are in title_sort order and already cut to the limit, so the lookup has to keep
        // their order.
        return IdList::rowsInOrderOnQueue(db_, "albums", ids);
    });
    return albumsFromRows(rows);
}

QList<Album> AlbumDAO::getRecentlyAddedAlbums(std::int64_t limit) {
    return select(QStringLiteral("SELECT * FROM albums ORDER BY date_added DESC LIMIT ?"), {limit});
}

std::optional<Album> AlbumDAO::albumFromRow(const DatabaseRow& row) {
    const auto id = row.value(QStringLiteral("id")).integer();
    const auto title = row.value(QStringLiteral("title")).text();
    const auto dateAdded = row.value(QStringLiteral("date_added")).real();
    // These three are the columns an Album cannot do without. Any other column may be null: it
    // then stays empty or takes a fallback.
    if (!id || !title || !dateAdded) {
        return std::nullopt;
    }
    Album a;
    a.id = *id;
    a.title = *title;
    // A null sort title is derived from the title, so titleSort is filled in either case.
    a.titleSort = row.value(QStringLiteral("title_sort")).text().value_or(sortName(*title));
    a.artistId = row.value(QStringLiteral("artist_id")).integer();
    a.artistName = row.value(QStringLiteral("artist_name")).text();
    a.year = row.value(QStringLiteral("year")).integer();
    a.genreId = row.value(QStringLiteral("genre_id")).integer();
    a.genreName = row.value(QStringLiteral("genre_name")).text();
    a.trackCount = row.value(QStringLiteral("track_count")).integer().value_or(0);
    a.totalDuration = row.value(QStringLiteral("total_duration")).real().value_or(0);
    a.dateAdded = DatabaseTime::fromSeconds(*dateAdded);
    a.artworkPath = row.value(QStringLiteral("artwork_path")).text();
    return a;
}
