#pragma once

#include <QList>
#include <QString>

#include <optional>

// The test a smart-playlist rule applies; stored by its raw value.
enum class SmartPlaylistComparison {
    contains,
    doesNotContain,
    equals,
    notEquals,
    beginsWith,
    endsWith,
    greaterThan,
    lessThan,
    greaterOrEqual,
    lessOrEqual,
    inTheLast,
    notInTheLast
};

namespace SmartPlaylistComparisons {
const QList<SmartPlaylistComparison>& allCases();
QString rawValue(SmartPlaylistComparison comparison);
std::optional<SmartPlaylistComparison> fromRawValue(const QString& raw);
QString displayName(SmartPlaylistComparison comparison);
} // namespace SmartPlaylistComparisons
