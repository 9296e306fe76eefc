#pragma once

#include "models/CompactTrack.h"
#include "models/Track.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DatabaseManager;
class DispatchQueue;

// The songs page's rows: the library in album order, read 500 at a time off the main thread and
// handed on as compact rows; the pager itself keeps only their ids, so the rows are held once, by
// whoever shows them.
// All reads run one after another on one queue of their own, so their answers arrive in the order
// they were asked for; a full reload starts a new generation, and a page read of an older generation
// is dropped when it arrives. So overlapping reads leave no stale, lost or duplicated rows. Use it on
// the main thread.
class SongsPager : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 500;

    // Where the rows come from; the library's by default.
    struct Source {
        std::function<std::int64_t()> count;
        std::function<QList<Track>(std::int64_t limit, std::int64_t offset)> page;
        std::function<std::optional<Track>(std::int64_t id)> track;
        static Source library(DatabaseManager& db);
    };

    explicit SongsPager(Source source, QObject* parent = nullptr);
    ~SongsPager() override;

    // The count and the first page, replacing what is loaded.
    void loadTracks();
    // The next page; does nothing while a read of rows is under way or once everything is loaded.
    void loadMoreTracks();
    // Re-reads the rows named by the user info's "trackIds" in place; nothing without that key.
    void refreshTracks(const QVariantMap& userInfo);

    // The ids of the rows handed on, in page order.
    const QList<std::int64_t>& ids() const { return ids_; }
    std::int64_t totalCount() const { return totalCount_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool hasLoadedAll() const { return hasLoadedAll_; }
    // A first page is on its way.
    bool isReloading() const { return reloading_; }

signals:
    // The rows were replaced by a first page (and the count read again).
    void reloaded(const QList<CompactTrack>& rows);
    // Rows were added at the end, starting at `from`.
    void appended(qsizetype from, const QList<CompactTrack>& rows);
    // These rows were read again: `tracks[i]` is the new value of row `rows[i]`.
    void rowsChanged(const QList<qsizetype>& rows, const QList<Track>& tracks);

private:
    template <class Work, class Deliver> void read(Work work, Deliver deliver);

    Source source_;
    std::unique_ptr<DispatchQueue> queue_;
    QList<std::int64_t> ids_;
    std::int64_t totalCount_ = 0;
    bool isLoadingMore_ = false;
    bool hasLoadedAll_ = false;
    bool reloading_ = false;
    std::uint64_t generation_ = 0;
};
