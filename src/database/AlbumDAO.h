#pragma once

#include "database/DatabaseManager.h"
#include "models/Album.h"

#include <QList>

#include <cstdint>
#include <optional>

// Reads the albums table. Album rows are created by TrackDAO, recounted and pruned by the scan.
class AlbumDAO {
public:
    explicit AlbumDAO(DatabaseManager& db = DatabaseManager::shared());

    QList<Album> getAllAlbums(std::optional<std::int64_t> limit = std::nullopt, std::int64_t offset = 0);
    QList<Album> getAlbumsPage(std::int64_t limit, std::int64_t offset);
    std::optional<Album> getAlbum(std::int64_t id);
    // The order is a fixed ORDER BY text such as "year DESC, title_sort" over columns of albums; any other
    // text is refused in favour of that default, so it can never carry outside input into the statement.
    QList<Album> getAlbumsByArtist(std::int64_t artistId,
                                   const QString& orderBy = QStringLiteral("year DESC, title_sort"));
    // Title or album artist containing the text (ASCII case-insensitive; % and _ are wildcards).
    QList<Album> searchAlbums(const QString& query, std::int64_t limit);
    QList<Album> getRecentlyAddedAlbums(std::int64_t limit);

    static std::optional<Album> albumFromRow(const DatabaseRow& row);
    static bool isSafeOrderBy(const QString& orderBy);

private:
    QList<Album> select(const QString& sql, const DatabaseParams& params = {});

    DatabaseManager& db_;
};
