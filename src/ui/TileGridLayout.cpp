/*
 * Computes where tiles and headings go, then answers position queries by arithmetic instead of
 * storing a rectangle per tile. layOut() stacks sections from top to bottom, and layOutRow()
 * builds a single section with one sideways row; both fill the same fields, from which tileRect(),
 * indicesIn() and indexAt() work. The queries also read the spacing from the metrics, so
 * setMetrics() must be followed by a new layout before they are used.
 */
#include "ui/TileGridLayout.h"

#include <algorithm>

// n columns need only n - 1 gaps, so one gap is added to the available width before dividing by
// tile plus gap. With 800 available, a minimum of 180 and a spacing of 16, 816 / 196 gives 4
// columns.
int TileGridLayout::columnCount(int availableWidth, const Metrics& metrics) {
    const int pitch = std::max(1, metrics.minimumTileWidth + metrics.columnSpacing);
    return std::max(1, (availableWidth + metrics.columnSpacing) / pitch);
}

// Shares out what the gaps leave: 800 in 4 columns gives (800 - 48) / 4 = 188. A single column of
// 300 is capped at 220 by the default maximum.
int TileGridLayout::tileWidth(int availableWidth, int columns, const Metrics& metrics) {
    columns = std::max(1, columns);
    const int width = (availableWidth - (columns - 1) * metrics.columnSpacing) / columns;
    const int capped = metrics.maximumTileWidth > 0 ? std::min(width, metrics.maximumTileWidth) : width;
    // A viewport narrower than one minimum tile still shows the tile at its minimum width.
    return std::max(capped, metrics.minimumTileWidth);
}

void TileGridLayout::layOut(const QList<Section>& sections, int viewportWidth, int headerHeight,
                            const std::function<int(int)>& tileHeight) {
    singleRow_ = false;
    hasHeaders_ = std::any_of(sections.begin(), sections.end(),
                              [](const Section& s) { return !s.header.isEmpty(); });
    headerHeight_ = headerHeight;
    const QMargins& m = metrics_.margins;
    // Headings must be known before the columns are counted, since their trailing padding narrows
    // the space for tiles.
    const int trailing = m.right() + (hasHeaders_ ? metrics_.sectionTrailingPadding : 0);
    const int available = std::max(0, viewportWidth - m.left() - trailing);
    columns_ = columnCount(available, metrics_);
    tileWidth_ = tileWidth(available, columns_, metrics_);
    tileHeight_ = tileHeight(tileWidth_);
    const int gridWidth = columns_ * tileWidth_ + (columns_ - 1) * metrics_.columnSpacing;
    // Centres the grid in what the width cap and rounding leave over: one 220 tile in 300 moves 40
    // to the right. A grid wider than the space stays at the left margin.
    left_ = m.left() + std::max(0, (available - gridWidth) / 2);

    sections_.clear();
    itemCount_ = 0;
    // y ends each section at the bottom of its last row, without a gap; the next section adds its
    // own. With default metrics, a heading height of 30, 4 columns and tiles 240 high, 5 tiles
    // under a heading have top 16 and rowsTop 66, and end at 66 + 500 = 566. A second heading then
    // starts at 566 + 20 + 12 = 598.
    int y = m.top();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        Placed placed;
        placed.header = sections.at(i).header;
        placed.first = itemCount_;
        placed.count = std::max(0, sections.at(i).count);
        if (i > 0) {
            y += metrics_.rowSpacing;
        }
        if (!placed.header.isEmpty()) {
            if (i > 0) {
                y += metrics_.sectionTopPadding;
            }
            placed.top = y;
            y += headerHeight_ + metrics_.rowSpacing;
        } else {
            placed.top = y;
        }
        placed.rowsTop = y;
        const int rows = rowsOf(placed);
        y += rows * tileHeight_ + std::max(0, rows - 1) * metrics_.rowSpacing;
        if (rows == 0 && !placed.header.isEmpty()) {
            y -= metrics_.rowSpacing; // a heading alone needs no gap under it
        }
        itemCount_ += placed.count;
        sections_.append(placed);
    }
    y += m.bottom();
    // Wider than the viewport only when a tile held at its minimum width does not fit.
    contentSize_ = QSize(std::max(viewportWidth, left_ + gridWidth + trailing), y);
}

void TileGridLayout::layOutRow(int count, int tileWidth, int tileHeight) {
    singleRow_ = true;
    hasHeaders_ = false;
    // This is 0 for an empty row, so code that divides by columns_ must handle singleRow_ first,
    // as rowsOf() and tileRect() do.
    columns_ = std::max(0, count);
    tileWidth_ = tileWidth;
    tileHeight_ = tileHeight;
    left_ = metrics_.margins.left();
    itemCount_ = std::max(0, count);
    sections_ = {Placed{QString(), 0, itemCount_, metrics_.margins.top(), metrics_.margins.top()}};
    const int width = itemCount_ * tileWidth + std::max(0, itemCount_ - 1) * metrics_.columnSpacing;
    contentSize_ = QSize(left_ + width + metrics_.margins.right(),
                         metrics_.margins.top() + tileHeight + metrics_.margins.bottom());
}

int TileGridLayout::rowsOf(const Placed& placed) const {
    if (singleRow_) {
        return placed.count > 0 ? 1 : 0;
    }
    // Rounds up, so a partly filled last row counts: 5 tiles in 4 columns make 2 rows.
    return (placed.count + columns_ - 1) / columns_;
}

// Finds the first section that starts after the index and steps back one. An empty section shares
// its start with the next, and the last of them wins: with starts 0, 5, 5, index 5 is in section
// 2, which holds the tile. The index is not checked here; a negative one gives -1.
int TileGridLayout::sectionOf(int index) const {
    auto it = std::upper_bound(sections_.begin(), sections_.end(), index,
                               [](int i, const Placed& p) { return i < p.first; });
    return int(std::distance(sections_.begin(), it)) - 1;
}

QRect TileGridLayout::tileRect(int index) const {
    if (index < 0 || index >= itemCount_) {
        return {};
    }
    if (singleRow_) {
        return QRect(left_ + index * (tileWidth_ + metrics_.columnSpacing), sections_.first().rowsTop, tileWidth_,
                     tileHeight_);
    }
    const Placed& placed = sections_.at(sectionOf(index));
    // Rows restart in each section: with 4 columns, index 11 in a section starting at 5 is local
    // 6, so row 1, column 2.
    const int local = index - placed.first;
    const int row = local / columns_;
    const int column = local % columns_;
    return QRect(left_ + column * (tileWidth_ + metrics_.columnSpacing),
                 placed.rowsTop + row * (tileHeight_ + metrics_.rowSpacing), tileWidth_, tileHeight_);
}

QRect TileGridLayout::headerRect(int section) const {
    if (section < 0 || section >= sections_.size() || sections_.at(section).header.isEmpty()) {
        return {};
    }
    const QMargins& m = metrics_.margins;
    const int width = contentSize_.width() - m.left() - m.right() - metrics_.sectionTrailingPadding;
    return QRect(m.left(), sections_.at(section).top, std::max(0, width), headerHeight_);
}

int TileGridLayout::sectionTop(int section) const {
    if (section < 0 || section >= sections_.size()) {
        return 0;
    }
    return sections_.at(section).top;
}

std::optional<int> TileGridLayout::indexAt(QPoint point) const {
    // A one-pixel area reuses the range search; a point in a gap or margin hits no tile.
    const QList<int> hits = indicesIn(QRect(point, QSize(1, 1)));
    for (int index : hits) {
        if (tileRect(index).contains(point)) {
            return index;
        }
    }
    return std::nullopt;
}

QList<int> TileGridLayout::indicesIn(const QRect& area) const {
    QList<int> found;
    if (area.isEmpty() || itemCount_ == 0) {
        return found;
    }
    if (singleRow_) {
        const int pitch = tileWidth_ + metrics_.columnSpacing;
        // Jumps to the first tile that can reach the area instead of testing those before it; the
        // intersection test below drops one whose gap alone is touched.
        const int first = std::max(0, (area.left() - left_) / std::max(1, pitch));
        for (int i = first; i < itemCount_; ++i) {
            const QRect rect = tileRect(i);
            if (rect.left() > area.right()) {
                break;
            }
            if (rect.intersects(area)) {
                found.append(i);
            }
        }
        return found;
    }
    const int pitch = tileHeight_ + metrics_.rowSpacing;
    for (const Placed& placed : sections_) {
        const int rows = rowsOf(placed);
        const int bottom = placed.rowsTop + rows * pitch - metrics_.rowSpacing;
        // Skips whole sections outside the area, so the cost of a query depends mainly on the rows
        // in view.
        if (rows == 0 || bottom < area.top() || placed.rowsTop > area.bottom()) {
            continue;
        }
        // With rowsTop 66, a pitch of 260 and an area starting at 600, the search begins at row
        // 534 / 260 = 2. An area that starts above the section begins at row 0.
        const int firstRow = std::max(0, (area.top() - placed.rowsTop) / std::max(1, pitch));
        for (int row = firstRow; row < rows; ++row) {
            const int top = placed.rowsTop + row * pitch;
            if (top > area.bottom()) {
                break;
            }
            for (int column = 0; column < columns_; ++column) {
                const int local = row * columns_ + column;
                // The last row may be partly filled; going on would return tiles of the next
                // section.
                if (local >= placed.count) {
                    break;
                }
                if (tileRect(placed.first + local).intersects(area)) {
                    found.append(placed.first + local);
                }
            }
        }
    }
    return found;
}
