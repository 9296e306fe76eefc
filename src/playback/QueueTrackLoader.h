#pragma once

#include "models/Track.h"

#include <QList>

#include <cstdint>

class DatabaseManager;

// Loads a saved queue's tracks by id, keeping the saved order and skipping ids that no longer
// resolve. Library ids are read in chunks of IN (...) queries rather than one query per track.
class QueueTrackLoader {
public:
    static QList<Track> load(DatabaseManager& db, const QList<std::int64_t>& ids);
    static constexpr int kChunkSize = 500;
};
