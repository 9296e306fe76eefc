/*
 * Checks that sections convert to and from their raw strings exactly and in a fixed order, and
 * that button styles compare by each field tested here, with an absent width kept apart from a set
 * one.
 */
#include "ui/Sections.h"
#include "ui/TabbedButtonStyle.h"

#include <gtest/gtest.h>

TEST(SectionsTest, RawValuesAreExact) {
    using Case = Sections::Case;
    // Matching is exact: a capital letter or a trailing space gives no section.
    const std::pair<QString, std::optional<Case>> cases[] = {
        {"home", Case::home},       {"library", Case::library}, {"playlists", Case::playlists},
        {"folders", Case::folders}, {"Library", std::nullopt},  {"", std::nullopt},
        {"library ", std::nullopt},
    };
    for (const auto& [raw, section] : cases) {
        EXPECT_EQ(Sections::fromRawValue(raw), section) << raw.toStdString();
    }
    QStringList order;
    for (Case section : Sections::allCases()) {
        order << Sections::rawValue(section);
    }
    EXPECT_EQ(order, QStringList({"home", "library", "playlists", "folders"}));
    // Playlists shows the same symbol whether selected or not.
    EXPECT_EQ(Sections::selectedSymbol(Case::playlists), Sections::symbol(Case::playlists));
}

TEST(SectionsTest, ButtonStylesAreEqualFieldByField) {
    TabbedButtonStyle a;
    a.buttonWidth = 80;
    TabbedButtonStyle b = a;
    EXPECT_EQ(a, b);
    b.buttonWidth.reset();
    EXPECT_NE(a, b); // absent only equals absent
    b = a;
    b.contentShapeRadius = 0;
    EXPECT_NE(a, b); // zero is not absent
    b = a;
    b.expandButtons = true;
    EXPECT_NE(a, b);
}
