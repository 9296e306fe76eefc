#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// One row of the listening statistics: an album's completed plays.
struct AlbumStats {
    QString title;
    std::optional<QString> artistName;
    std::int64_t albumId = 0;
    std::int64_t playCount = 0;
};
