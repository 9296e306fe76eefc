#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// One row of the listening statistics: completed plays of one local calendar day.
struct DailyPlayCount {
    QDateTime date; // local midnight of the day
    std::int64_t count = 0;
};
