/*
 * Ties each comparison to the name it is stored under and the words shown for it, through the one
 * table kEntries. rawValue and displayName find their row by using the enum value as an index,
 * fromRawValue searches the stored names, and allCases lists the comparisons in table order.
 */
#include "models/SmartPlaylistComparison.h"

namespace SmartPlaylistComparisons {

namespace {
struct Entry {
    SmartPlaylistComparison comparison;
    const char* raw;
    const char* display;
};
// The rows must follow the enum's order: greaterOrEqual has the value 8, so its row must be at
// index 8. Raw names end up in saved criteria; after renaming one, older JSON that uses it no
// longer loads.
const Entry kEntries[] = {{SmartPlaylistComparison::contains, "contains", "contains"},
                          {SmartPlaylistComparison::doesNotContain, "does_not_contain", "does not contain"},
                          {SmartPlaylistComparison::equals, "equals", "is"},
                          {SmartPlaylistComparison::notEquals, "not_equals", "is not"},
                          {SmartPlaylistComparison::beginsWith, "begins_with", "begins with"},
                          {SmartPlaylistComparison::endsWith, "ends_with", "ends with"},
                          {SmartPlaylistComparison::greaterThan, "greater_than", "greater than"},
                          {SmartPlaylistComparison::lessThan, "less_than", "less than"},
                          {SmartPlaylistComparison::greaterOrEqual, "greater_or_equal", "at least"},
                          {SmartPlaylistComparison::lessOrEqual, "less_or_equal", "at most"},
                          {SmartPlaylistComparison::inTheLast, "in_the_last", "in the last"},
                          {SmartPlaylistComparison::notInTheLast, "not_in_the_last", "not in the last"}};
const Entry& entry(SmartPlaylistComparison c) { return kEntries[static_cast<int>(c)]; }
} // namespace

const QList<SmartPlaylistComparison>& allCases() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<SmartPlaylistComparison> cases = [] {
        QList<SmartPlaylistComparison> list;
        for (const Entry& e : kEntries) {
            list << e.comparison;
        }
        return list;
    }();
    return cases;
}

QString rawValue(SmartPlaylistComparison c) { return QLatin1String(entry(c).raw); }

// Matches the stored name exactly, case included: "equals" is found, the display text "is" gives
// nothing.
std::optional<SmartPlaylistComparison> fromRawValue(const QString& raw) {
    for (const Entry& e : kEntries) {
        if (raw == QLatin1String(e.raw)) {
            return e.comparison;
        }
    }
    return std::nullopt;
}

QString displayName(SmartPlaylistComparison c) { return QLatin1String(entry(c).display); }

} // namespace SmartPlaylistComparisons
