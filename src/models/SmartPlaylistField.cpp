/*
 * Describes the fields a smart-playlist rule can test: stored name, displayed name and kind, all
 * in the table kEntries. The lookups by field use the enum value as an index, and fromRawValue
 * searches the stored names. The kind in turn decides which comparisons availableComparisons
 * offers.
 */
#include "models/SmartPlaylistField.h"

namespace SmartPlaylistFields {

namespace {
struct Entry {
    SmartPlaylistField field;
    const char* raw;
    const char* display;
    SmartPlaylistFieldKind kind;
};
using K = SmartPlaylistFieldKind;
// The row order must match the enum: year is at index 4, so its enum value has to be 4. A row out
// of place would give a field another one's names and kind. The raw names are written to saved
// criteria and must stay as they are for those to load.
const Entry kEntries[] = {{SmartPlaylistField::title, "title", "Title", K::text},
                          {SmartPlaylistField::artistName, "artist_name", "Artist", K::text},
                          {SmartPlaylistField::albumTitle, "album_title", "Album", K::text},
                          {SmartPlaylistField::genreName, "genre_name", "Genre", K::text},
                          {SmartPlaylistField::year, "year", "Year", K::number},
                          {SmartPlaylistField::playCount, "play_count", "Play Count", K::number},
                          {SmartPlaylistField::rating, "rating", "Rating", K::number},
                          {SmartPlaylistField::duration, "duration", "Duration", K::number},
                          {SmartPlaylistField::dateAdded, "date_added", "Date Added", K::date},
                          {SmartPlaylistField::lastPlayed, "last_played", "Last Played", K::date},
                          {SmartPlaylistField::isFavorite, "is_favorite", "Is Favorite", K::flag}};
// There is no range check: the value must be one of the enumerators that has a row.
const Entry& entry(SmartPlaylistField f) { return kEntries[static_cast<int>(f)]; }
} // namespace

const QList<SmartPlaylistField>& allCases() {
    // Filled once, on the first call, in table order.
    static const QList<SmartPlaylistField> cases = [] {
        QList<SmartPlaylistField> list;
        for (const Entry& e : kEntries) {
            list << e.field;
        }
        return list;
    }();
    return cases;
}

QString rawValue(SmartPlaylistField f) { return QLatin1String(entry(f).raw); }

// An exact, case-sensitive match; an unknown name gives nothing, which makes ruleFromJson refuse
// the rule.
std::optional<SmartPlaylistField> fromRawValue(const QString& raw) {
    for (const Entry& e : kEntries) {
        if (raw == QLatin1String(e.raw)) {
            return e.field;
        }
    }
    return std::nullopt;
}

QString displayName(SmartPlaylistField f) { return QLatin1String(entry(f).display); }

SmartPlaylistFieldKind kind(SmartPlaylistField f) { return entry(f).kind; }

QList<SmartPlaylistComparison> availableComparisons(SmartPlaylistField f) {
    using C = SmartPlaylistComparison;
    switch (kind(f)) {
    case K::text:
        return {C::contains, C::doesNotContain, C::equals, C::notEquals, C::beginsWith, C::endsWith};
    case K::number:
        return {C::equals, C::notEquals, C::greaterThan, C::lessThan, C::greaterOrEqual, C::lessOrEqual};
    // Dates have no equality test, only spans reaching back from now and plain before or after.
    case K::date:
        return {C::inTheLast, C::notInTheLast, C::greaterThan, C::lessThan};
    case K::flag:
        // With a single comparison, only the rule's value can tell the two states apart.
        return {C::equals};
    }
    // Reached only for a kind outside the four cases.
    return {};
}

} // namespace SmartPlaylistFields
