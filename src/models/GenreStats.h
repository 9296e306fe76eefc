#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// One row of the listening statistics: a genre's completed plays.
struct GenreStats {
    QString name;
    std::int64_t playCount = 0;
};
