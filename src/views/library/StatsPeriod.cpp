/*
 * Maps each period to its label and to the moment it starts. Labels also serve as keys:
 * fromRawValue searches by comparing with rawValue, so the two directions can't drift apart.
 */
#include "views/library/StatsPeriod.h"

QList<StatsPeriod::Case> StatsPeriod::allCases() {
    return {Case::week, Case::month, Case::year, Case::allTime};
}

QString StatsPeriod::rawValue(Case period) {
    switch (period) {
    case Case::week:
        return QStringLiteral("This Week");
    case Case::month:
        return QStringLiteral("This Month");
    case Case::year:
        return QStringLiteral("This Year");
    case Case::allTime:
        break;
    }
    return QStringLiteral("All Time");
}

std::optional<StatsPeriod::Case> StatsPeriod::fromRawValue(const QString& text) {
    for (Case period : allCases()) {
        // The comparison is exact, so "this week" in lower case gives no value.
        if (rawValue(period) == text) {
            return period;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> StatsPeriod::startDate(Case period, const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    switch (period) {
    case Case::week:
        return local.addDays(-7);
    case Case::month:
        // A day the earlier month lacks becomes that month's last day: 31 March goes back to 28
        // February, or 29 in a leap year.
        return local.addMonths(-1);
    case Case::year:
        return local.addYears(-1);
    case Case::allTime:
        break;
    }
    return std::nullopt;
}

QDateTime StatsPeriod::heatmapStart(Case period, const QDateTime& now) {
    return startDate(period, now).value_or(now.toLocalTime().addYears(-1));
}
