/*
 * Picks random tracks for a station, puts them into the queue and adds more while the station
 * runs. startStation fills the queue and then listens to its notices: a track change leads to
 * expandQueueIfNeeded, a queue change to queueChanged. usedTrackIds_ ties them together: an id
 * must be in it before its track enters the queue, or queueChanged would take the track for a
 * foreign one and end the station.
 */
#include "playback/RadioManager.h"

#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

RadioManager& RadioManager::shared() {
    static RadioManager* manager = new RadioManager(DatabaseManager::shared(), QueueManager::shared(),
                                                    [](const Track& track) { PlayerManager::shared().playTrack(track); });
    return *manager;
}

RadioManager::RadioManager(DatabaseManager& db, QueueManager& queue, PlayTrack playTrack)
    : db_(db), queue_(queue), playTrack_(std::move(playTrack)) {}

RadioManager::~RadioManager() = default;

QList<Track> RadioManager::pick(const RadioStation& station, int limit) const {
    return TrackDAO(db_).getRandomTracksByGenres(station.keywords, limit, usedTrackIds_,
                                                 RadioStation::excludedKeywords(station));
}

void RadioManager::startStation(const RadioStation& station) {
    // Clears the used ids of the last run before the new pick. When that pick is empty, the
    // earlier station has still ended, and the queue is left as it was.
    stopStation();
    const QList<Track> tracks = pick(station, kInitialBatchSize);
    if (tracks.isEmpty()) {
        return;
    }
    activeStation_ = station;
    isActive_ = true;
    for (const Track& t : tracks) {
        usedTrackIds_.insert(t.id);
    }
    // The queue posts its notices later on the main thread, so they reach the observers set up
    // below. The ids entered above make queueChanged accept these tracks.
    queue_.setQueue(tracks, 0);
    if (playTrack_) {
        playTrack_(tracks.first());
    }
    setupObservers();
    Q_EMIT stateChanged();
    NotificationCenter::defaultCenter().post(Notifications::radioStateChanged);
}

void RadioManager::stopStation() {
    removeObservers();
    activeStation_.reset();
    isActive_ = false;
    usedTrackIds_.clear();
    Q_EMIT stateChanged();
    NotificationCenter::defaultCenter().post(Notifications::radioStateChanged);
}

void RadioManager::setupObservers() {
    observers_ = std::make_unique<QObject>();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(observers_.get(), Notifications::trackDidChange, [this](const Notification&) {
        expandQueueIfNeeded();
    });
    center.addObserver(observers_.get(), Notifications::queueDidChange, [this](const Notification&) {
        queueChanged();
    });
}

void RadioManager::removeObservers() { observers_.reset(); }

void RadioManager::queueChanged() {
    if (!isActive_ || isExpanding_) {
        return;
    }
    for (const Track& t : queue_.queue()) {
        if (!usedTrackIds_.contains(t.id)) {
            stopStation();
            return;
        }
    }
}

void RadioManager::expandQueueIfNeeded() {
    if (!isActive_ || !activeStation_ || isExpanding_) {
        return;
    }
    // With 20 tracks at position 14, 5 remain and a batch is picked; at position 13, 6 remain and
    // nothing happens.
    const int remaining = static_cast<int>(queue_.queue().size()) - queue_.currentIndex() - 1;
    if (remaining > kExpansionThreshold) {
        return;
    }
    isExpanding_ = true;
    const QList<Track> more = pick(*activeStation_, kExpansionBatchSize);
    for (const Track& t : more) {
        usedTrackIds_.insert(t.id);
    }
    if (!more.isEmpty()) {
        queue_.addToQueue(more);
    }
    isExpanding_ = false;
}
