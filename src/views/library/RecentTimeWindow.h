#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The periods of the recently added page, in the order of its picker.
class RecentTimeWindow {
public:
    enum Case { week, month, twoMonths, threeMonths, all };

    static QList<Case> allCases() { return {week, month, twoMonths, threeMonths, all}; }
    // The label, which is also the raw value.
    static QString rawValue(Case window);
    static std::optional<Case> fromRawValue(const QString& raw);
    // Calendar days back; none for all time.
    static std::optional<int> daysBack(Case window);

    // The earliest moment of addition inside the window: `now` moved back by whole calendar days in
    // `zone`, at the same local time of day even across a daylight-saving change (so not a multiple of
    // 86,400 seconds). None for all time.
    static std::optional<QDateTime> cutoff(Case window, const QDateTime& now, const QTimeZone& zone);
};
