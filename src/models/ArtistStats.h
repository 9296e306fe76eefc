#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// One row of the listening statistics: an artist name's completed plays.
struct ArtistStats {
    QString name;
    std::int64_t playCount = 0;
    double totalDuration = 0; // seconds of the completed plays' tracks
};
