/*
 * Puts row places of the track list in the order of a column, caching the costly part for title,
 * artist and album. order() first looks for ranks, then for collation keys, and builds the keys if
 * they do not fit; a sort over the full list leaves ranks behind for the next one. Both caches are
 * indexed by row place and checked against the list by size alone. A change to the rows must
 * therefore be reported through appended(), replaced(), remap() or clear(), or a list of equal
 * length would be sorted by old keys.
 */
#include "app/tables/TrackSortKeys.h"

#include "app/tables/TrackCellText.h"
#include "shared/Collation.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace {

// Keys of a big list are made in parallel blocks: each thread has collators of its own.
constexpr qsizetype kKeyBlock = 4096;

// Below this many rows a plain sort is quicker than handing blocks to other threads.
constexpr std::size_t kParallelSortRows = 20'000;

// A stable sort of blocks on several threads, then stable merges of neighbouring blocks.
template <class Less> void parallelStableSort(std::vector<qsizetype>& values, const Less& less) {
    // At least two blocks, so there is something to share out, and at most eight.
    const std::size_t blocks = static_cast<std::size_t>(std::clamp(QThread::idealThreadCount(), 2, 8));
    std::vector<std::size_t> bounds;
    for (std::size_t b = 0; b <= blocks; ++b) {
        // Multiplying before dividing spreads any remainder over the blocks; 20000 values in 8
        // blocks give bounds 0, 2500, 5000 and so on up to 20000.
        bounds.push_back(values.size() * b / blocks);
    }
    std::vector<std::size_t> firsts(bounds.begin(), bounds.end() - 1);
    QtConcurrent::blockingMap(firsts, [&](const std::size_t& first) {
        // The block number comes from the element's address within firsts, so the parameter has to
        // be a reference; a copy would have an unrelated address.
        const std::size_t block = static_cast<std::size_t>(&first - firsts.data());
        std::stable_sort(values.begin() + static_cast<std::ptrdiff_t>(first),
                         values.begin() + static_cast<std::ptrdiff_t>(bounds[block + 1]), less);
    });
    // Each round merges neighbouring runs of `width` blocks. With 5 blocks, the first round joins
    // 0-1 and 2-3, the second joins those two runs, and the third adds block 4, which had no
    // partner until then. Merging only neighbours, left run first, keeps equal rows in their
    // earlier order.
    for (std::size_t width = 1; width < blocks; width *= 2) {
        for (std::size_t b = 0; b + width < blocks; b += 2 * width) {
            const auto at = [&](std::size_t i) {
                return values.begin() + static_cast<std::ptrdiff_t>(bounds[i]);
            };
            std::inplace_merge(at(b), at(b + width), at(std::min(b + 2 * width, blocks)), less);
        }
    }
}

template <class Less> void stableSort(std::vector<qsizetype>& shown, Less less, Qt::SortOrder direction) {
    const auto ordered = [&](qsizetype a, qsizetype b) {
        // Descending swaps the arguments instead of negating the result: equal rows still compare
        // as equal, so they keep their order in both directions and the ordering stays strict.
        return direction == Qt::AscendingOrder ? less(a, b) : less(b, a);
    };
    if (shown.size() >= kParallelSortRows) {
        parallelStableSort(shown, ordered);
    } else {
        std::stable_sort(shown.begin(), shown.end(), ordered);
    }
}

template <class Key> void sortBy(std::vector<qsizetype>& shown, Key key, Qt::SortOrder direction) {
    // The key is fetched anew for each comparison, so it should be cheap and must not change
    // during the sort, which may run on several threads.
    stableSort(
        shown, [&](qsizetype a, qsizetype b) { return key(a) < key(b); }, direction);
}

// NaN would break the strict ordering a sort needs; a duration that is not a number counts as 0.
double durationKey(double seconds) {
    // Infinite durations count as 0 as well.
    return std::isfinite(seconds) ? seconds : 0.0;
}

} // namespace

// Drops both caches, so the next text sort makes its keys from scratch.
void TrackSortKeys::clear() {
    for (auto& keys : keys_) {
        keys.reset();
    }
    for (auto& ranks : ranks_) {
        ranks.reset();
    }
}

// The inverse of textSlot(): the two must list the columns in the same order, or cached keys would
// be used for the wrong column. The slot must be below kTextColumns.
TrackTableColumn TrackSortKeys::columnOf(std::size_t slot) {
    static constexpr TrackTableColumn columns[kTextColumns] = {
        TrackTableColumn::title, TrackTableColumn::artist, TrackTableColumn::album};
    return columns[slot];
}

std::optional<std::size_t> TrackSortKeys::textSlot(TrackTableColumn column) {
    switch (column) {
    case TrackTableColumn::title:
        return 0;
    case TrackTableColumn::artist:
        return 1;
    case TrackTableColumn::album:
        return 2;
    default:
        return std::nullopt;
    }
}

QString TrackSortKeys::sortText(const CompactTrack& track, TrackTableColumn column) {
    return column == TrackTableColumn::title ? track.title : TrackCellText::text(track, column);
}

// Makes keys for the rows from `from` to the end, so the first key returned belongs to row `from`.
// 10000 rows from 0 make blocks at 0, 4096 and 8192, the last with 1808 rows.
TrackSortKeys::Keys TrackSortKeys::makeKeys(const QList<CompactTrack>& rows, qsizetype from,
                                            TrackTableColumn column) {
    std::vector<qsizetype> blocks;
    for (qsizetype start = from; start < rows.size(); start += kKeyBlock) {
        blocks.push_back(start);
    }
    std::vector<Keys> parts(blocks.size());
    const auto makeBlock = [&](const qsizetype& start) {
        // Each block fills a part of its own in a vector that is already full size, so the threads
        // need no lock, and joining the parts in order restores the row order.
        Keys& part = parts[static_cast<std::size_t>((start - from) / kKeyBlock)];
        const qsizetype end = std::min(rows.size(), start + kKeyBlock);
        part.reserve(static_cast<std::size_t>(end - start));
        for (qsizetype i = start; i < end; ++i) {
            part.push_back(Collation::standardSortKey(sortText(rows[i], column)));
        }
    };
    if (blocks.size() > 1) {
        QtConcurrent::blockingMap(blocks, makeBlock);
    } else {
        std::for_each(blocks.begin(), blocks.end(), makeBlock);
    }
    Keys keys;
    keys.reserve(static_cast<std::size_t>(rows.size() - from));
    for (Keys& part : parts) {
        std::move(part.begin(), part.end(), std::back_inserter(keys));
    }
    return keys;
}

// Expects the list with the new rows already at its end. Ranks go, since a new row may belong
// between two neighbouring ranks, but the old keys stay valid: with 100 keys and 130 rows, only 30
// are made.
void TrackSortKeys::appended(const QList<CompactTrack>& rows) {
    for (std::size_t slot = 0; slot < kTextColumns; ++slot) {
        ranks_[slot].reset();
        if (keys_[slot]) {
            Keys added = makeKeys(rows, static_cast<qsizetype>(keys_[slot]->size()), columnOf(slot));
            std::move(added.begin(), added.end(), std::back_inserter(*keys_[slot]));
        }
    }
}

// Expects the list to hold the new track already. One changed text can shift the ranks of other
// rows, so they are dropped, while only this row's key is remade.
void TrackSortKeys::replaced(const QList<CompactTrack>& rows, qsizetype row) {
    for (std::size_t slot = 0; slot < kTextColumns; ++slot) {
        ranks_[slot].reset();
        if (keys_[slot] && row >= 0 && row < static_cast<qsizetype>(keys_[slot]->size())) {
            (*keys_[slot])[static_cast<std::size_t>(row)] =
                Collation::standardSortKey(sortText(rows[row], columnOf(slot)));
        }
    }
}

// Here from[i] is the old place of the row now at i, and it must lie within the cached places:
// ranks 5, 1, 3 with places 2, 0 become 3, 5. Ranks survive because only their relative order
// matters; gaps left by removed rows do no harm. A cache with fewer entries than the new list is
// dropped.
void TrackSortKeys::remap(const std::vector<qsizetype>& from) {
    for (auto& ranks : ranks_) {
        if (!ranks || ranks->size() < from.size()) {
            ranks.reset();
            continue;
        }
        Ranks moved;
        moved.reserve(from.size());
        for (const qsizetype place : from) {
            moved.push_back((*ranks)[static_cast<std::size_t>(place)]);
        }
        *ranks = std::move(moved);
    }
    for (auto& keys : keys_) {
        if (!keys || keys->size() < from.size()) {
            keys.reset();
            continue;
        }
        Keys moved;
        moved.reserve(from.size());
        for (const qsizetype place : from) {
            moved.push_back((*keys)[static_cast<std::size_t>(place)]);
        }
        *keys = std::move(moved);
    }
}

// Tells whether keys are cached, not whether they fit the present row count; keysFor() checks
// that.
bool TrackSortKeys::hasKeys(TrackTableColumn column) const {
    const auto slot = textSlot(column);
    return slot && keys_[*slot].has_value();
}

// Only for the three text columns, as the slot is used unchecked. The reference points into the
// cache and holds until those keys are replaced or reset.
const TrackSortKeys::Keys& TrackSortKeys::keysFor(const QList<CompactTrack>& rows, TrackTableColumn column) {
    std::optional<Keys>& keys = keys_[*textSlot(column)];
    if (!keys || static_cast<qsizetype>(keys->size()) != rows.size()) {
        keys = makeKeys(rows, 0, column);
    }
    return *keys;
}

// `shown` holds places in `rows` and may be a subset. The sorts are stable, so ties keep the order
// in which they came in.
std::vector<qsizetype> TrackSortKeys::order(const QList<CompactTrack>& rows, std::vector<qsizetype> shown,
                                            TrackTableColumn column, Qt::SortOrder direction) {
    switch (column) {
    case TrackTableColumn::trackNumber:
        sortBy(
            shown, [&](qsizetype i) { return rows[i].trackNumber().value_or(0); }, direction);
        break;
    case TrackTableColumn::year:
        sortBy(
            shown, [&](qsizetype i) { return rows[i].year().value_or(0); }, direction);
        break;
    case TrackTableColumn::rating:
        sortBy(
            shown, [&](qsizetype i) { return rows[i].rating().value_or(0); }, direction);
        break;
    case TrackTableColumn::duration:
        sortBy(
            shown, [&](qsizetype i) { return durationKey(rows[i].duration); }, direction);
        break;
    case TrackTableColumn::title:
    case TrackTableColumn::artist:
    case TrackTableColumn::album: {
        const std::size_t slot = *textSlot(column);
        // Ranks give the same order as the keys with plain integer comparisons, but only if there
        // is one for each row.
        if (ranks_[slot] && ranks_[slot]->size() == static_cast<std::size_t>(rows.size())) {
            const Ranks& ranks = *ranks_[slot];
            sortBy(
                shown, [&](qsizetype i) { return ranks[static_cast<std::size_t>(i)]; }, direction);
            break;
        }
        const Keys& keys = keysFor(rows, column);
        stableSort(
            shown,
            [&](qsizetype a, qsizetype b) {
                return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
            },
            direction);
        // Has to follow the sort, because the ranks are read off the sorted places.
        rememberRanks(slot, shown, direction);
        break;
    }
    }
    return shown;
}

// `sorted` holds every place once, in key order: walking it in ascending order numbers the keys.
void TrackSortKeys::rememberRanks(std::size_t slot, const std::vector<qsizetype>& sorted,
                                  Qt::SortOrder direction) {
    const Keys& keys = *keys_[slot];
    // A filtered list would leave the rows it lacks at rank 0, so ranks are kept only from a sort
    // of the full list.
    if (sorted.size() != keys.size()) {
        return;
    }
    Ranks ranks(keys.size());
    int rank = 0;
    const QCollatorSortKey* previous = nullptr;
    const auto number = [&](qsizetype place) {
        const QCollatorSortKey& key = keys[static_cast<std::size_t>(place)];
        // Equal keys share a rank, so a later sort by rank sees the same ties: keys a, a, b get 0,
        // 0, 1.
        if (previous && previous->compare(key) != 0) {
            ++rank;
        }
        ranks[static_cast<std::size_t>(place)] = rank;
        previous = &key;
    };
    if (direction == Qt::AscendingOrder) {
        std::for_each(sorted.begin(), sorted.end(), number);
    } else {
        // A descending result is walked from its end, so stored ranks grow with the key whichever
        // direction was sorted first.
        std::for_each(sorted.rbegin(), sorted.rend(), number);
    }
    ranks_[slot] = std::move(ranks);
}
