#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The statistics page's periods: rolling windows back from now, or all time.
namespace StatsPeriod {
enum class Case { week, month, year, allTime };

QList<Case> allCases();
QString rawValue(Case period);
std::optional<Case> fromRawValue(const QString& text);
// Now minus 7 days, 1 month or 1 year in local calendar terms (the time of day kept); none for all time.
std::optional<QDateTime> startDate(Case period, const QDateTime& now);
// Where the heatmap's data begins: the period's start, or a year back for all time.
QDateTime heatmapStart(Case period, const QDateTime& now);
} // namespace StatsPeriod
