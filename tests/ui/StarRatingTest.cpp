/*
 * Checks the rating rules that need no widget: which stars are filled, what a click makes of the
 * current rating, which star an x falls on, and the accessible text. An absent rating means
 * unrated.
 */
#include "ui/StarRating.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using StarRating::Rating;

TEST(StarRatingTest, FillsStarsUpToTheRating) {
    struct Case {
        Rating rating;
        int filled;
    };
    for (const Case& c :
         {Case{std::nullopt, 0}, Case{0, 0}, Case{-2, 0}, Case{3, 3}, Case{5, 5}, Case{7, 5}}) {
        int filled = 0;
        for (int star = 1; star <= StarRating::kStars; ++star) {
            filled += StarRating::isFilled(star, c.rating) ? 1 : 0;
            // Filled stars are always the first ones.
            EXPECT_EQ(StarRating::isFilled(star, c.rating), star <= filled);
        }
        EXPECT_EQ(filled, c.filled) << (c.rating ? *c.rating : -99);
    }
}

TEST(StarRatingTest, ClickingTheCurrentRatingClearsIt) {
    EXPECT_EQ(StarRating::ratingAfterClick(3, std::nullopt), 3);
    EXPECT_EQ(StarRating::ratingAfterClick(3, 3), std::nullopt);
    EXPECT_EQ(StarRating::ratingAfterClick(4, 3), 4);
    EXPECT_EQ(StarRating::ratingAfterClick(1, 3), 1);
    EXPECT_EQ(StarRating::ratingAfterClick(2, 0), 2);
    // A stored 7 fills five stars but is not equal to 5, so a click on the fifth star sets 5 and
    // does not clear.
    EXPECT_EQ(StarRating::ratingAfterClick(5, 7), 5);
}

TEST(StarRatingTest, TheCellMapsXToAStar) {
    struct Case {
        double x;
        std::optional<int> star;
    };
    // Each star takes 14 pixels with its gap: 13 is still star 1, 14 is star 2, and 70 is past the
    // fifth.
    for (const Case& c : {Case{0, 1}, Case{13, 1}, Case{14, 2}, Case{69.9, 5}, Case{70, std::nullopt},
                          Case{200, std::nullopt}, Case{-0.5, 1}, Case{-14, std::nullopt},
                          Case{std::nan(""), std::nullopt}}) {
        EXPECT_EQ(StarRating::cellStarAt(c.x), c.star) << c.x;
    }
}

TEST(StarRatingTest, AccessibleNames) {
    EXPECT_EQ(StarRating::accessibleName(3), "Rating: 3 of 5 stars");
    EXPECT_EQ(StarRating::accessibleName(std::nullopt), "Rating: unrated");
}

} // namespace
