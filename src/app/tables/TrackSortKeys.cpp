#include "app/tables/TrackSortKeys.h"

#include "app/tables/TrackCellText.h"
#include "shared/Collation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

template <class Key>
std::vector<qsizetype> stableOrder(qsizetype count, Key key, Qt::SortOrder direction) {
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    if (direction == Qt::AscendingOrder) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return key(a) < key(b); });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return key(b) < key(a); });
    }
    return order;
}

// NaN would break the strict ordering a sort needs; a duration that is not a number counts as 0.
double durationKey(double seconds) {
    return std::isfinite(seconds) ? seconds : 0.0;
}

} // namespace

void TrackSortKeys::clear() {
    for (auto& keys : keys_) {
        keys.reset();
    }
}

void TrackSortKeys::appended(const QList<Track>& rows) {
    for (std::size_t slot = 0; slot < kTextColumns; ++slot) {
        if (!keys_[slot]) {
            continue;
        }
        const auto column = static_cast<TrackTableColumn>(static_cast<int>(TrackTableColumn::title) + slot);
        for (auto row = static_cast<qsizetype>(keys_[slot]->size()); row < rows.size(); ++row) {
            keys_[slot]->push_back(Collation::standardSortKey(sortText(rows[row], column)));
        }
    }
}

void TrackSortKeys::replaced(const QList<Track>& rows, qsizetype row) {
    for (std::size_t slot = 0; slot < kTextColumns; ++slot) {
        if (keys_[slot] && row >= 0 && row < static_cast<qsizetype>(keys_[slot]->size())) {
            const auto column = static_cast<TrackTableColumn>(static_cast<int>(TrackTableColumn::title) + slot);
            (*keys_[slot])[static_cast<std::size_t>(row)] = Collation::standardSortKey(sortText(rows[row], column));
        }
    }
}

bool TrackSortKeys::hasKeys(TrackTableColumn column) const {
    const auto slot = textSlot(column);
    return slot && keys_[*slot].has_value();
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

QString TrackSortKeys::sortText(const Track& track, TrackTableColumn column) {
    return column == TrackTableColumn::title ? track.title : TrackCellText::text(track, column);
}

const TrackSortKeys::Keys& TrackSortKeys::keysFor(const QList<Track>& rows, TrackTableColumn column) {
    std::optional<Keys>& keys = keys_[*textSlot(column)];
    if (!keys || static_cast<qsizetype>(keys->size()) != rows.size()) {
        keys.emplace();
        keys->reserve(static_cast<std::size_t>(rows.size()));
        for (const Track& track : rows) {
            keys->push_back(Collation::standardSortKey(sortText(track, column)));
        }
    }
    return *keys;
}

std::vector<qsizetype> TrackSortKeys::order(const QList<Track>& rows, TrackTableColumn column,
                                            Qt::SortOrder direction) {
    const qsizetype count = rows.size();
    switch (column) {
    case TrackTableColumn::trackNumber:
        return stableOrder(count, [&](qsizetype i) { return rows[i].trackNumber.value_or(0); }, direction);
    case TrackTableColumn::year:
        return stableOrder(count, [&](qsizetype i) { return rows[i].year.value_or(0); }, direction);
    case TrackTableColumn::rating:
        return stableOrder(count, [&](qsizetype i) { return rows[i].rating.value_or(0); }, direction);
    case TrackTableColumn::duration:
        return stableOrder(count, [&](qsizetype i) { return durationKey(rows[i].duration); }, direction);
    case TrackTableColumn::title:
    case TrackTableColumn::artist:
    case TrackTableColumn::album: {
        const Keys& keys = keysFor(rows, column);
        std::vector<qsizetype> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        const auto less = [&](qsizetype a, qsizetype b) {
            return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
        };
        if (direction == Qt::AscendingOrder) {
            std::stable_sort(order.begin(), order.end(), less);
        } else {
            std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return less(b, a); });
        }
        return order;
    }
    }
    std::vector<qsizetype> unchanged(static_cast<std::size_t>(count));
    std::iota(unchanged.begin(), unchanged.end(), 0);
    return unchanged;
}

void TrackSortKeys::permute(const std::vector<qsizetype>& order) {
    for (auto& keys : keys_) {
        if (!keys || keys->size() != order.size()) {
            keys.reset();
            continue;
        }
        Keys moved;
        moved.reserve(order.size());
        for (const qsizetype from : order) {
            moved.push_back((*keys)[static_cast<std::size_t>(from)]);
        }
        *keys = std::move(moved);
    }
}
