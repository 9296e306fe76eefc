#pragma once

#include <QList>

#include <cstdint>
#include <vector>

// The new row order of a reorder drop, as the present row indices in their new order: the rows whose
// id was dragged keep their present order and go to the gap above `dropRow` (the row count for the
// end); ids that name no row are ignored.
namespace TrackReorder {

std::vector<qsizetype> order(const QList<std::int64_t>& rowIds, const QList<std::int64_t>& draggedIds,
                             qsizetype dropRow);

} // namespace TrackReorder
