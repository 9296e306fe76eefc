/*
 * Reads rows on a background queue while all bookkeeping stays on the main thread. The read helper
 * runs a work closure on the queue and passes its result to a deliver closure on the main queue;
 * the work closures hold copies of the source, offset or ids and not the pager, so its fields need
 * no lock. A reload or a further page updates the fields before emitting, so listeners can already
 * query the pager; a refresh changes no field and only reports new row values.
 */
#include "views/library/SongsPager.h"

#include "database/TrackDAO.h"
#include "shared/DispatchQueue.h"
#include "shared/TrackIdList.h"

#include <QHash>
#include <QPointer>

namespace {

QList<std::int64_t> idsOf(const QList<CompactTrack>& rows) {
    QList<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const CompactTrack& row : rows) {
        ids.append(row.id);
    }
    return ids;
}

} // namespace

SongsPager::Source SongsPager::Source::library(DatabaseManager& db) {
    Source source;
    // These closures keep a reference to the database and run on the pager's queue, so the
    // database must outlive reads still queued when the pager is destroyed.
    source.count = [&db] { return TrackDAO(db).getTrackCount(); };
    source.page = [&db](std::int64_t limit, std::int64_t offset) {
        return TrackDAO(db).getAllTracks(limit, offset, TrackSortOrder::album);
    };
    source.track = [&db](std::int64_t id) { return TrackDAO(db).getTrack(id); };
    return source;
}

SongsPager::SongsPager(Source source, QObject* parent)
    : QObject(parent), source_(std::move(source)),
      queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.songs-pages"))) {}

// The queue finishes the reads already asked for; their answers find no pager and are dropped.
SongsPager::~SongsPager() = default;

template <class Work, class Deliver> void SongsPager::read(Work work, Deliver deliver) {
    QPointer<SongsPager> self(this);
    queue_->async([self, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work();
        DispatchQueue::main().async(
            [self, deliver = std::move(deliver), result = std::move(result)]() mutable {
                // Tested on the main thread just before delivery; the deliver closures capture a
                // bare this and depend on it.
                if (self) {
                    deliver(std::move(result));
                }
            });
    });
}

void SongsPager::loadTracks() {
    // Two quick calls give, say, generations 1 and 2: the first answer finds 2, is dropped and
    // leaves reloading_ set until the second arrives.
    const std::uint64_t generation = ++generation_;
    reloading_ = true;
    struct FirstPage {
        std::int64_t count = 0;
        QList<CompactTrack> rows;
    };
    read(
        [source = source_] {
            FirstPage first;
            first.count = source.count();
            first.rows = CompactTrack::list(source.page(pageSize, 0));
            return first;
        },
        [this, generation](FirstPage first) {
            if (generation != generation_) {
                return; // a later reload is on its way
            }
            reloading_ = false;
            totalCount_ = first.count;
            ids_ = idsOf(first.rows);
            // A library of exactly 500 tracks is complete here without another read; one of 1,200
            // is not.
            hasLoadedAll_ = ids_.size() >= totalCount_;
            // A page read of the previous generation returns without clearing this flag, so the
            // reload has to, or no further page could be asked for.
            isLoadingMore_ = false;
            emit reloaded(first.rows);
        });
}

void SongsPager::loadMoreTracks() {
    // While a first page is on its way the rows shown are the old ones; their length is no offset.
    if (isLoadingMore_ || hasLoadedAll_ || reloading_) {
        return;
    }
    isLoadingMore_ = true;
    const std::uint64_t generation = generation_;
    const std::int64_t offset = ids_.size();
    read([source = source_, offset] { return CompactTrack::list(source.page(pageSize, offset)); },
         [this, generation, offset](QList<CompactTrack> page) {
             if (generation != generation_) {
                 return; // the reload that replaced the rows also cleared the flag
             }
             isLoadingMore_ = false;
             if (offset != ids_.size()) {
                 return;
             }
             // A short page marks the end. With 1,000 tracks the second page is full, so a third
             // read at offset 1,000 comes back empty and sets the flag.
             hasLoadedAll_ = page.size() < pageSize;
             if (page.isEmpty()) {
                 return;
             }
             ids_.append(idsOf(page));
             emit appended(offset, page);
         });
}

void SongsPager::refreshTracks(const QVariantMap& userInfo) {
    const std::optional<QList<std::int64_t>> ids = trackIdList(userInfo);
    if (!ids || ids->isEmpty()) {
        return;
    }
    read(
        [source = source_, ids = *ids] {
            QList<Track> read;
            for (std::int64_t id : ids) {
                // Ids the source does not find are skipped, so their rows stay as they were.
                if (std::optional<Track> track = source.track(id)) {
                    read << *track;
                }
            }
            return read;
        },
        [this](QList<Track> fresh) {
            QHash<std::int64_t, Track> byId;
            for (Track& track : fresh) {
                byId.insert(track.id, std::move(track));
            }
            QList<qsizetype> changed;
            QList<Track> tracks;
            // Matches by id against the rows loaded now, so tracks not paged in yet are ignored;
            // the walk stops early once each fresh track has found its row.
            for (qsizetype row = 0; row < ids_.size() && !byId.isEmpty(); ++row) {
                const auto found = byId.find(ids_[row]);
                if (found != byId.end()) {
                    tracks << std::move(*found);
                    byId.erase(found); // the first row with the id only
                    changed << row;
                }
            }
            if (!changed.isEmpty()) {
                emit rowsChanged(changed, tracks);
            }
        });
}
