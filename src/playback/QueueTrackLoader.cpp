/*
 * Reads tracks from the database into a hash by id, then walks the requested ids to rebuild their
 * order, because an IN query promises no order for its rows.
 */
#include "playback/QueueTrackLoader.h"

#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"

#include <QHash>
#include <QStringList>

namespace {

QHash<std::int64_t, Track> loadLibraryTracks(DatabaseManager& db, const QList<std::int64_t>& ids) {
    QHash<std::int64_t, Track> byId;
    // 1200 ids make three queries of 500, 500 and 200. The ids are bound to the question marks,
    // not written into the SQL.
    for (qsizetype start = 0; start < ids.size(); start += QueueTrackLoader::kChunkSize) {
        const QList<std::int64_t> chunk = ids.mid(start, QueueTrackLoader::kChunkSize);
        QStringList marks;
        DatabaseParams params;
        for (std::int64_t id : chunk) {
            marks << QStringLiteral("?");
            params.push_back(id);
        }
        const QString sql = QStringLiteral("SELECT * FROM tracks WHERE id IN (%1)").arg(marks.join(','));
        for (const Track& track : TrackDAO::tracksFromRows(db.query(sql, params))) {
            byId.insert(track.id, track);
        }
    }
    return byId;
}

} // namespace

QList<Track> QueueTrackLoader::load(DatabaseManager& db, const QList<std::int64_t>& ids) {
    QList<std::int64_t> libraryIds;
    for (std::int64_t id : ids) {
        if (id > 0) {
            libraryIds.append(id);
        }
    }
    const QHash<std::int64_t, Track> library = loadLibraryTracks(db, libraryIds);
    QList<Track> out;
    out.reserve(ids.size());
    for (std::int64_t id : ids) {
        // An id asked for twice is found twice, so duplicates in the queue survive.
        const auto it = library.constFind(id);
        if (it != library.constEnd()) {
            out.append(*it);
        }
    }
    return out;
}
