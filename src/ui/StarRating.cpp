/*
 * Pure functions over a rating and a position; they keep no state, so widget and table cell get
 * the same answers.
 */
#include "ui/StarRating.h"

#include <cmath>

namespace StarRating {

bool isFilled(int star, Rating rating) {
    return rating && star <= *rating;
}

Rating ratingAfterClick(int star, Rating rating) {
    if (rating && *rating == star) {
        return std::nullopt;
    }
    return star;
}

std::optional<int> cellStarAt(double x) {
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    // The gap belongs to the star before it: x = 13 is star 1, x = 30 is star 3, and x = 70 is
    // past the last.
    const double index = std::trunc(x / kCellPitch);
    if (index < 0 || index >= kStars) {
        return std::nullopt;
    }
    return static_cast<int>(index) + 1;
}

QString accessibleName(Rating rating) {
    if (!rating) {
        return QStringLiteral("Rating: unrated");
    }
    return QStringLiteral("Rating: %1 of 5 stars").arg(*rating);
}

} // namespace StarRating
