/*
 * Maps each period to its label and its number of days, and turns a period into the moment from
 * which tracks count as recent. A period without a day count has no such moment.
 */
#include "views/library/RecentTimeWindow.h"

QString RecentTimeWindow::rawValue(Case window) {
    switch (window) {
    case week:
        return QStringLiteral("7 Days");
    case month:
        return QStringLiteral("30 Days");
    case twoMonths:
        return QStringLiteral("60 Days");
    case threeMonths:
        return QStringLiteral("90 Days");
    case all:
        return QStringLiteral("All Time");
    }
    return QString();
}

// The whole label must match, including case: "30 Days" gives month, "30 days" gives none.
std::optional<RecentTimeWindow::Case> RecentTimeWindow::fromRawValue(const QString& raw) {
    for (Case window : allCases()) {
        if (rawValue(window) == raw) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<int> RecentTimeWindow::daysBack(Case window) {
    switch (window) {
    case week:
        return 7;
    case month:
        return 30;
    case twoMonths:
        return 60;
    case threeMonths:
        return 90;
    case all:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDateTime> RecentTimeWindow::cutoff(Case window, const QDateTime& now, const QTimeZone& zone) {
    const std::optional<int> days = daysBack(window);
    if (!days) {
        return std::nullopt;
    }
    // The zone is applied before the days are subtracted: with week, 10 March 09:00 local becomes
    // 3 March 09:00 local.
    const QDateTime moved = now.toTimeZone(zone).addDays(-*days);
    return moved.isValid() ? moved : now;
}
