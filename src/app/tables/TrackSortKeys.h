#pragma once

#include "app/tables/TrackTableColumn.h"
#include "models/Track.h"

#include <QCollatorSortKey>
#include <QList>

#include <array>
#include <optional>
#include <vector>

// The sort of the track table: a stable order of the rows by one column. The collation keys of the
// text columns are made once per row list, on the first sort by that column, and follow the rows
// through later sorts and appended pages, so a sort compares keys and never calls the collator.
class TrackSortKeys {
public:
    // The rows changed wholesale: every key is stale.
    void clear();
    // Rows were added at the end: keys already made are extended to them.
    void appended(const QList<Track>& rows);
    // One row was replaced by a new value of it (a rating refresh keeps the texts, a re-read may not).
    void replaced(const QList<Track>& rows, qsizetype row);

    // The row indices in their new order (a stable sort; descending keeps equal rows in order too).
    std::vector<qsizetype> order(const QList<Track>& rows, TrackTableColumn column, Qt::SortOrder direction);
    // Applies an order from order() to the kept keys.
    void permute(const std::vector<qsizetype>& order);

    bool hasKeys(TrackTableColumn column) const;

private:
    using Keys = std::vector<QCollatorSortKey>;
    static constexpr std::size_t kTextColumns = 3;
    static std::optional<std::size_t> textSlot(TrackTableColumn column);
    static QString sortText(const Track& track, TrackTableColumn column);
    const Keys& keysFor(const QList<Track>& rows, TrackTableColumn column);

    std::array<std::optional<Keys>, kTextColumns> keys_;
};
