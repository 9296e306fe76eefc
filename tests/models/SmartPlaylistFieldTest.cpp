/*
 * Pins the texts that stand for smart playlist fields, comparisons and orders, and which
 * comparisons a field offers. Each loop walks allCases(), converts every case to its raw value and
 * back, and gathers the texts in lists. Joining a list into one string means that a renamed,
 * missing, added or moved case shows up as a single mismatch.
 */
#include "models/SmartPlaylistField.h"
#include "models/SmartPlaylistOrder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SmartPlaylistFieldTest, FieldsHaveTheirColumnsDisplayNamesAndComparisons) {
    QStringList raw;
    QStringList display;
    for (SmartPlaylistField f : SmartPlaylistFields::allCases()) {
        raw << SmartPlaylistFields::rawValue(f);
        display << SmartPlaylistFields::displayName(f);
        EXPECT_EQ(SmartPlaylistFields::fromRawValue(SmartPlaylistFields::rawValue(f)), f);
    }
    // The criteria JSON uses these same texts, such as "is_favorite", and an unknown one makes the
    // whole JSON unreadable. Changing a raw value therefore cuts off criteria that were written
    // with the old one.
    EXPECT_EQ(raw.join(','), "title,artist_name,album_title,genre_name,year,play_count,rating,duration,date_added,"
                             "last_played,is_favorite");
    EXPECT_EQ(display.join(','), "Title,Artist,Album,Genre,Year,Play Count,Rating,Duration,Date Added,Last Played,"
                                 "Is Favorite");
    // The lookup is case-sensitive and does not take display names: "title" is known, "Title" is
    // not.
    EXPECT_FALSE(SmartPlaylistFields::fromRawValue("Title"));

    using C = SmartPlaylistComparison;
    using L = QList<C>;
    // One field is checked for each of four sets: text, number, date and yes/no. Lists compare by
    // position, so the order of the comparisons counts as well.
    EXPECT_EQ(SmartPlaylistFields::availableComparisons(SmartPlaylistField::genreName),
              L({C::contains, C::doesNotContain, C::equals, C::notEquals, C::beginsWith, C::endsWith}));
    EXPECT_EQ(SmartPlaylistFields::availableComparisons(SmartPlaylistField::duration),
              L({C::equals, C::notEquals, C::greaterThan, C::lessThan, C::greaterOrEqual, C::lessOrEqual}));
    EXPECT_EQ(SmartPlaylistFields::availableComparisons(SmartPlaylistField::lastPlayed),
              L({C::inTheLast, C::notInTheLast, C::greaterThan, C::lessThan}));
    EXPECT_EQ(SmartPlaylistFields::availableComparisons(SmartPlaylistField::isFavorite), L({C::equals}));
}

TEST(SmartPlaylistFieldTest, ComparisonsAndOrdersConvertToAndFromTheirRawValues) {
    QStringList raw;
    QStringList display;
    for (SmartPlaylistComparison c : SmartPlaylistComparisons::allCases()) {
        raw << SmartPlaylistComparisons::rawValue(c);
        display << SmartPlaylistComparisons::displayName(c);
        EXPECT_EQ(SmartPlaylistComparisons::fromRawValue(SmartPlaylistComparisons::rawValue(c)), c);
    }
    EXPECT_EQ(raw.join(','), "contains,does_not_contain,equals,not_equals,begins_with,ends_with,greater_than,"
                             "less_than,greater_or_equal,less_or_equal,in_the_last,not_in_the_last");
    // Display names can be far from the raw values: "equals" is shown as "is", and
    // "greater_or_equal" as "at least".
    EXPECT_EQ(display.join(','), "contains,does not contain,is,is not,begins with,ends with,greater than,less than,"
                                 "at least,at most,in the last,not in the last");
    QStringList orders;
    for (SmartPlaylistOrder o : SmartPlaylistOrders::allCases()) {
        // Each raw value is paired with its sort text, so two swapped sort texts would be noticed.
        orders << SmartPlaylistOrders::rawValue(o) + "=" + SmartPlaylistOrders::orderByText(o);
        EXPECT_EQ(SmartPlaylistOrders::fromRawValue(SmartPlaylistOrders::rawValue(o)), o);
    }
    EXPECT_EQ(orders.join(','), "date_added_desc=date_added DESC,date_added_asc=date_added ASC,"
                                "title_asc=title_sort ASC,artist_asc=artist_name COLLATE NOCASE ASC,"
                                "play_count_desc=play_count DESC,random=RANDOM()");
    // Neither the SQL spelling of the random order nor the display name of "equals" is taken as a
    // raw value.
    EXPECT_FALSE(SmartPlaylistOrders::fromRawValue("RANDOM"));
    EXPECT_FALSE(SmartPlaylistComparisons::fromRawValue("is"));
}

} // namespace
