#pragma once

#include "models/Track.h"
#include "playback/RadioStation.h"

#include <QObject>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>

class DatabaseManager;
class QueueManager;

// Runs one library radio station: fills the queue with matching tracks, tops it up as it plays out,
// never offers a track twice in a run, and switches off when the queue gets a track it did not add.
// Main thread only.
class RadioManager : public QObject {
    Q_OBJECT
public:
    using PlayTrack = std::function<void(const Track&)>;

    static RadioManager& shared();
    RadioManager(DatabaseManager& db, QueueManager& queue, PlayTrack playTrack);
    ~RadioManager() override;

    void startStation(const RadioStation& station);
    void stopStation();
    void expandQueueIfNeeded();

    const std::optional<RadioStation>& activeStation() const { return activeStation_; }
    bool isActive() const { return isActive_; }
    const QSet<std::int64_t>& usedTrackIds() const { return usedTrackIds_; }

    static constexpr int kInitialBatchSize = 20;
    static constexpr int kExpansionBatchSize = 10;
    static constexpr int kExpansionThreshold = 5;

Q_SIGNALS:
    void stateChanged();

private:
    void setupObservers();
    void removeObservers();
    void queueChanged();
    QList<Track> pick(const RadioStation& station, int limit) const;

    DatabaseManager& db_;
    QueueManager& queue_;
    PlayTrack playTrack_;
    std::optional<RadioStation> activeStation_;
    bool isActive_ = false;
    QSet<std::int64_t> usedTrackIds_;
    bool isExpanding_ = false;
    // Owns the two notification observers; gone with them when the station stops.
    std::unique_ptr<QObject> observers_;
};
