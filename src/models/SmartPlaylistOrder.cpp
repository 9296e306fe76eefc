/*
 * Ties each sort order to its raw text, its ORDER BY text and its label through one constant
 * table. Going from an order to a text indexes the table directly; going from raw text back to an
 * order searches it and gives nothing when no row matches.
 */
#include "models/SmartPlaylistOrder.h"

namespace SmartPlaylistOrders {

namespace {
struct Entry {
    SmartPlaylistOrder order;
    const char* raw;
    const char* orderBy;
    const char* label;
};
const Entry kEntries[] = {
    {SmartPlaylistOrder::dateAddedDesc, "date_added_desc", "date_added DESC", "Date Added (Newest)"},
    {SmartPlaylistOrder::dateAddedAsc, "date_added_asc", "date_added ASC", "Date Added (Oldest)"},
    {SmartPlaylistOrder::titleAsc, "title_asc", "title_sort ASC", "Title"},
    {SmartPlaylistOrder::artistAsc, "artist_asc", "artist_name COLLATE NOCASE ASC", "Artist"},
    {SmartPlaylistOrder::playCountDesc, "play_count_desc", "play_count DESC", "Most Played"},
    {SmartPlaylistOrder::random, "random", "RANDOM()", "Random"}};
// The enum value is the row index, so the rows of kEntries must stand in the order the enum
// declares its cases: playCountDesc is 4 and has to stay the fifth row. A case without a row would
// read past the end of the table.
const Entry& entry(SmartPlaylistOrder o) {
    return kEntries[static_cast<int>(o)];
}
} // namespace

const QList<SmartPlaylistOrder>& allCases() {
    static const QList<SmartPlaylistOrder> cases = [] {
        QList<SmartPlaylistOrder> list;
        for (const Entry& e : kEntries) {
            list << e.order;
        }
        return list;
    }();
    return cases;
}

QString rawValue(SmartPlaylistOrder o) {
    return QLatin1String(entry(o).raw);
}

std::optional<SmartPlaylistOrder> fromRawValue(const QString& raw) {
    for (const Entry& e : kEntries) {
        if (raw == QLatin1String(e.raw)) {
            return e.order;
        }
    }
    return std::nullopt;
}

QString orderByText(SmartPlaylistOrder o) {
    return QLatin1String(entry(o).orderBy);
}

QString displayName(SmartPlaylistOrder o) {
    return QLatin1String(entry(o).label);
}

} // namespace SmartPlaylistOrders
