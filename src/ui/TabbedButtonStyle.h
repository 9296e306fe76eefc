#pragma once

#include <optional>

// The settings of a tab-bar button; equal when every field is (an absent size only equals an
// absent one).
struct TabbedButtonStyle {
    bool showIcon = true;
    bool showTitle = true;
    double iconSize = 0;
    double textSize = 0;
    double iconTextSpacing = 0;
    std::optional<double> buttonWidth;
    double verticalPadding = 0;
    std::optional<double> contentShapeRadius;
    std::optional<double> backgroundViewRadius;
    bool expandButtons = false;

    bool operator==(const TabbedButtonStyle&) const = default;
};
