#pragma once

#include "app/tables/TrackTableColumn.h"
#include "models/CompactTrack.h"

#include <QCollatorSortKey>
#include <QList>

#include <array>
#include <optional>
#include <vector>

// The sort of the track table: a stable order of the rows by one column. The collation keys of the
// text columns are made once per row list, on the first sort by that column, and kept for later
// sorts and appended pages, so a sort compares keys and never calls the collator; after the first
// sort by a column its rows' ranks stand in for the keys. Keys are held by
// the row's place in the page's list; the shown order is a list of those places.
class TrackSortKeys {
public:
    // The rows changed wholesale: every key is stale.
    void clear();
    // Rows were added at the end: keys already made are extended to them.
    void appended(const QList<CompactTrack>& rows);
    // One row was replaced by a new value of it.
    void replaced(const QList<CompactTrack>& rows, qsizetype row);
    // The page's list now holds at place i what was at place `from[i]`.
    void remap(const std::vector<qsizetype>& from);

    // `shown` (places in `rows`) stably sorted by the column; equal rows keep their shown order.
    std::vector<qsizetype> order(const QList<CompactTrack>& rows, std::vector<qsizetype> shown,
                                 TrackTableColumn column, Qt::SortOrder direction);

    bool hasKeys(TrackTableColumn column) const;

private:
    using Keys = std::vector<QCollatorSortKey>;
    static constexpr std::size_t kTextColumns = 3;
    static std::optional<std::size_t> textSlot(TrackTableColumn column);
    static TrackTableColumn columnOf(std::size_t slot);
    static QString sortText(const CompactTrack& track, TrackTableColumn column);
    static Keys makeKeys(const QList<CompactTrack>& rows, qsizetype from, TrackTableColumn column);
    const Keys& keysFor(const QList<CompactTrack>& rows, TrackTableColumn column);

    using Ranks = std::vector<int>;
    void rememberRanks(std::size_t slot, const std::vector<qsizetype>& sorted, Qt::SortOrder direction);

    std::array<std::optional<Keys>, kTextColumns> keys_;
    // Each place's rank among the rows by a text column, taken from the first sort by it: later
    // sorts by the column compare integers. Dropped whenever a row is added or changes its texts.
    std::array<std::optional<Ranks>, kTextColumns> ranks_;
};
