/*
 * Splits the rows into dragged and remaining ones, then puts the dragged rows back as one block at
 * the drop gap.
 */
#include "app/tables/TrackReorder.h"

#include <QSet>

#include <algorithm>

namespace TrackReorder {

std::vector<qsizetype> order(const QList<std::int64_t>& rowIds, const QList<std::int64_t>& draggedIds,
                             qsizetype dropRow) {
    const QSet<std::int64_t> dragged(draggedIds.cbegin(), draggedIds.cend());
    std::vector<qsizetype> moved;
    std::vector<qsizetype> remaining;
    qsizetype movedAbove = 0;
    for (qsizetype i = 0; i < rowIds.size(); ++i) {
        if (dragged.contains(rowIds[i])) {
            moved.push_back(i);
            // The drop row counts the dragged rows too, but the block goes into a list without
            // them. Dragging rows 0 and 2 of four to drop row 3 gives position 3 - 2 = 1 and the
            // order 1, 0, 2, 3.
            movedAbove += i < dropRow ? 1 : 0;
        } else {
            remaining.push_back(i);
        }
    }
    const auto at = static_cast<std::size_t>(
        std::clamp<qsizetype>(dropRow - movedAbove, 0, static_cast<qsizetype>(remaining.size())));
    std::vector<qsizetype> result(remaining.begin(), remaining.begin() + static_cast<std::ptrdiff_t>(at));
    result.insert(result.end(), moved.begin(), moved.end());
    result.insert(result.end(), remaining.begin() + static_cast<std::ptrdiff_t>(at), remaining.end());
    return result;
}

} // namespace TrackReorder
