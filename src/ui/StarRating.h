#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The five-star rule set shared by the rating widget and the track table's rating cell. The control
// never stores a rating: a click reports the new value and the host writes it and hands it back.
namespace StarRating {

inline constexpr int kStars = 5;
// The cell's geometry: 12-point stars 2 points apart, so a star every 14 points.
inline constexpr double kCellStarSize = 12;
inline constexpr double kCellPitch = 14;

using Rating = std::optional<std::int64_t>;

// Star n (1…5) is filled when the rating is present and n ≤ rating.
bool isFilled(int star, Rating rating);
// What a click on star n reports: none when it is the current rating (clicking it clears), else n.
Rating ratingAfterClick(int star, Rating rating);
// The cell's star under x (from the cell's leading edge): x / 14 truncated, plus one; nothing
// outside the five stars.
std::optional<int> cellStarAt(double x);
// "Rating: 3 of 5 stars" / "Rating: unrated".
QString accessibleName(Rating rating);

} // namespace StarRating
