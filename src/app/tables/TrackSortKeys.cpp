#include "app/tables/TrackSortKeys.h"

#include "app/tables/TrackCellText.h"
#include "shared/Collation.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace {

// Keys of a big list are made in parallel blocks: each thread has collators of its own.
constexpr qsizetype kKeyBlock = 4096;

template <class Less> void stableSort(std::vector<qsizetype>& shown, Less less, Qt::SortOrder direction) {
    if (direction == Qt::AscendingOrder) {
        std::stable_sort(shown.begin(), shown.end(), less);
    } else {
        std::stable_sort(shown.begin(), shown.end(), [&](qsizetype a, qsizetype b) { return less(b, a); });
    }
}

template <class Key> void sortBy(std::vector<qsizetype>& shown, Key key, Qt::SortOrder direction) {
    stableSort(shown, [&](qsizetype a, qsizetype b) { return key(a) < key(b); }, direction);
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

TrackTableColumn TrackSortKeys::columnOf(std::size_t slot) {
    static constexpr TrackTableColumn columns[kTextColumns] = {TrackTableColumn::title, TrackTableColumn::artist,
                                                               TrackTableColumn::album};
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

QString TrackSortKeys::sortText(const Track& track, TrackTableColumn column) {
    return column == TrackTableColumn::title ? track.title : TrackCellText::text(track, column);
}

TrackSortKeys::Keys TrackSortKeys::makeKeys(const QList<Track>& rows, qsizetype from, TrackTableColumn column) {
    std::vector<qsizetype> blocks;
    for (qsizetype start = from; start < rows.size(); start += kKeyBlock) {
        blocks.push_back(start);
    }
    std::vector<Keys> parts(blocks.size());
    const auto makeBlock = [&](const qsizetype& start) {
        Keys& part = parts[static_cast<std::size_t>((start - from) / kKeyBlock)];
        const qsizetype end = std::min(rows.size(), start + kKeyBlock);
        part.reserve(static_cast<std::size_t>(end - start));
        for (qsizetype i = start; i < end; ++i) {
            part.push_back(Collation::standardSortKey(sortText(rows[i], column)));
        }
    };
    if (blocks.size() > 1) {
        QtConcurrent::blockingMap(blocks, makeBlock);
    } else if (!blocks.empty()) {
        makeBlock(blocks.front());
    }
    Keys keys;
    keys.reserve(static_cast<std::size_t>(rows.size() - from));
    for (Keys& part : parts) {
        std::move(part.begin(), part.end(), std::back_inserter(keys));
    }
    return keys;
}

void TrackSortKeys::appended(const QList<Track>& rows) {
    for (std::size_t slot = 0; slot < kTextColumns; ++slot) {
        if (keys_[slot]) {
            Keys added = makeKeys(rows, static_cast<qsizetype>(keys_[slot]->size()), columnOf(slot));
            std::move(added.begin(), added.end(), std::back_inserter(*keys_[slot]));
        }
    }
}

void TrackSortKeys::replaced(const QList<Track>& rows, qsizetype row) {
    for (std::size_t slot = 0; slot < kTextColumns; ++slot) {
        if (keys_[slot] && row >= 0 && row < static_cast<qsizetype>(keys_[slot]->size())) {
            (*keys_[slot])[static_cast<std::size_t>(row)] =
                Collation::standardSortKey(sortText(rows[row], columnOf(slot)));
        }
    }
}

void TrackSortKeys::remap(const std::vector<qsizetype>& from) {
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

bool TrackSortKeys::hasKeys(TrackTableColumn column) const {
    const auto slot = textSlot(column);
    return slot && keys_[*slot].has_value();
}

const TrackSortKeys::Keys& TrackSortKeys::keysFor(const QList<Track>& rows, TrackTableColumn column) {
    std::optional<Keys>& keys = keys_[*textSlot(column)];
    if (!keys || static_cast<qsizetype>(keys->size()) != rows.size()) {
        keys = makeKeys(rows, 0, column);
    }
    return *keys;
}

std::vector<qsizetype> TrackSortKeys::order(const QList<Track>& rows, std::vector<qsizetype> shown,
                                            TrackTableColumn column, Qt::SortOrder direction) {
    switch (column) {
    case TrackTableColumn::trackNumber:
        sortBy(shown, [&](qsizetype i) { return rows[i].trackNumber.value_or(0); }, direction);
        break;
    case TrackTableColumn::year:
        sortBy(shown, [&](qsizetype i) { return rows[i].year.value_or(0); }, direction);
        break;
    case TrackTableColumn::rating:
        sortBy(shown, [&](qsizetype i) { return rows[i].rating.value_or(0); }, direction);
        break;
    case TrackTableColumn::duration:
        sortBy(shown, [&](qsizetype i) { return durationKey(rows[i].duration); }, direction);
        break;
    case TrackTableColumn::title:
    case TrackTableColumn::artist:
    case TrackTableColumn::album: {
        const Keys& keys = keysFor(rows, column);
        stableSort(
            shown,
            [&](qsizetype a, qsizetype b) {
                return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
            },
            direction);
        break;
    }
    }
    return shown;
}
