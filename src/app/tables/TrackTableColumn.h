#pragma once

#include <QString>

#include <array>

// The track table's seven fixed columns, in display order.
enum class TrackTableColumn { trackNumber, title, artist, album, year, duration, rating };

struct TrackTableColumnSpec {
    TrackTableColumn column;
    QString identifier;
    QString title;
    int minimumWidth;
    int maximumWidth;
    bool rightAligned;
};

namespace TrackTableColumns {

inline constexpr int kCount = 7;

const std::array<TrackTableColumnSpec, kCount>& specs();
const TrackTableColumnSpec& spec(TrackTableColumn column);
// The column at a model section; rating for anything out of range is never asked for.
inline TrackTableColumn at(int section) { return static_cast<TrackTableColumn>(section); }
inline int section(TrackTableColumn column) { return static_cast<int>(column); }

} // namespace TrackTableColumns
