#include "playback/QueueTrackLoader.h"

#include "database/DatabaseManager.h"
#include "database/ExternalTrackDAO.h"
#include "database/TrackDAO.h"

#include <QHash>
#include <QStringList>

namespace {

using RowMapper = std::optional<Track> (*)(const DatabaseRow&);

// Reads the rows of `table` with the given ids in chunks; the map is keyed by the mapped track's id.
QHash<std::int64_t, Track> loadChunked(DatabaseManager& db, const QString& table, const QList<std::int64_t>& ids,
                                      RowMapper map) {
    QHash<std::int64_t, Track> byId;
    for (qsizetype start = 0; start < ids.size(); start += QueueTrackLoader::kChunkSize) {
        const QList<std::int64_t> chunk = ids.mid(start, QueueTrackLoader::kChunkSize);
        QStringList marks;
        DatabaseParams params;
        for (std::int64_t id : chunk) {
            marks << QStringLiteral("?");
            params.push_back(id);
        }
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE id IN (%2)").arg(table, marks.join(','));
        for (const DatabaseRow& row : db.query(sql, params)) {
            if (const auto track = map(row)) {
                byId.insert(track->id, *track);
            }
        }
    }
    return byId;
}

} // namespace

QList<Track> QueueTrackLoader::load(DatabaseManager& db, const QList<std::int64_t>& ids) {
    // Files opened from outside the library are saved with their negated store id.
    QList<std::int64_t> libraryIds;
    QList<std::int64_t> externalIds;
    for (std::int64_t id : ids) {
        if (id > 0) {
            libraryIds.append(id);
        } else if (id < 0) {
            externalIds.append(-id);
        }
    }
    QHash<std::int64_t, Track> found = loadChunked(db, QStringLiteral("tracks"), libraryIds, &TrackDAO::trackFromRow);
    found.insert(loadChunked(db, QStringLiteral("external_tracks"), externalIds, &ExternalTrackDAO::trackFromRow));
    QList<Track> out;
    out.reserve(ids.size());
    for (std::int64_t id : ids) {
        const auto it = found.constFind(id);
        if (it != found.constEnd()) {
            out.append(*it);
        }
    }
    return out;
}
