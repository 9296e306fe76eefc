/*
 * Holds one table of the columns' identifiers, headings, width limits and alignment, built on
 * first use and looked up by column value.
 */
#include "app/tables/TrackTableColumn.h"

namespace TrackTableColumns {

const std::array<TrackTableColumnSpec, kCount>& specs() {
    static const std::array<TrackTableColumnSpec, kCount> all{{
        {TrackTableColumn::trackNumber, QStringLiteral("trackNumber"), QStringLiteral("#"), 35, 35, true},
        {TrackTableColumn::title, QStringLiteral("title"), QStringLiteral("Title"), 200, 10000, false},
        {TrackTableColumn::artist, QStringLiteral("artist"), QStringLiteral("Artist"), 150, 10000, false},
        {TrackTableColumn::album, QStringLiteral("album"), QStringLiteral("Album"), 150, 10000, false},
        {TrackTableColumn::year, QStringLiteral("year"), QStringLiteral("Year"), 50, 60, true},
        {TrackTableColumn::duration, QStringLiteral("duration"), QStringLiteral("Duration"), 65, 80, true},
        {TrackTableColumn::rating, QStringLiteral("rating"), QStringLiteral("Rating"), 80, 80, false},
    }};
    return all;
}

const TrackTableColumnSpec& spec(TrackTableColumn column) {
    // The enum value is the index, so the entries above must stand in the enum's order: year has
    // value 4 and reads the fifth entry. The column must be one of the enum's values.
    return specs()[static_cast<std::size_t>(column)];
}

} // namespace TrackTableColumns
