#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// A play whose report to Last.fm failed, waiting in the scrobble queue.
struct PendingScrobble {
    std::int64_t id = 0;
    QString trackTitle;
    QString artist;
    std::optional<QString> album;
    QDateTime timestamp; // when the track started playing
};
