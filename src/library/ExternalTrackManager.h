#pragma once

#include "database/ExternalTrackDAO.h"
#include "models/AudioMetadata.h"
#include "models/Track.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class DatabaseManager;
class DispatchQueue;
class PlayerManager;
class QueueManager;

// Files and folders opened from outside the library: read, kept in the list of recently opened files
// (never in the library) and played at once when nothing is playing. Imports run one request after
// another on the serial "com.velmora.externaltrack" queue; the published list changes on the main thread.
class ExternalTrackManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int trackCount READ trackCount NOTIFY trackCountChanged)
public:
    struct Dependencies {
        DatabaseManager& database;
        QueueManager& queue;
        PlayerManager& player;
    };

    static ExternalTrackManager& shared();
    explicit ExternalTrackManager(Dependencies dependencies);
    ~ExternalTrackManager() override;

    // All files of one request in one call; returns at once.
    void openFiles(const QList<QUrl>& urls);
    // One audio file: its entry in the list (the existing one when the file is listed already), or
    // nothing when it cannot be read or stored. Import queue only.
    std::optional<Track> importFile(const QUrl& url);
    // Re-reads the list from the store and publishes it (at once on the main thread, else queued there).
    void reloadTracks();
    // Take files off the list, or all of them, on the import queue (never beside an import), then one
    // reload. A file the play queue holds keeps its stored row, so the saved queue still restores it.
    void removeTracks(const QList<Track>& tracks);
    void clearAll();

    // Main thread.
    const QList<Track>& tracks() const { return tracks_; }
    int trackCount() const { return trackCount_; }

    DispatchQueue& importQueue() const { return *importQueue_; }

Q_SIGNALS:
    void tracksChanged();
    void trackCountChanged(int count);

private:
    // `first`, when given, is the first path's metadata, read already.
    QList<Track> importAll(const QStringList& paths, const std::optional<AudioMetadata>& first);
    std::optional<Track> importRead(const AudioMetadata& metadata);
    void publish(const QList<Track>& list);
    // Main thread: the first file of a request, from its own tags, before it is stored.
    void playEarly(const Track& early);
    void playIfStopped(const QList<Track>& opened);
    // The external ids of the play queue's outside files.
    QSet<std::int64_t> heldByQueue() const;
    static Track trackFor(const AudioMetadata& metadata, std::int64_t externalId);

    QList<Track> tracks_;
    int trackCount_ = 0;
    // Main thread: the file played early, until its stored entries arrive.
    std::optional<QString> earlyPath_;
    ExternalTrackDAO dao_;
    QueueManager& queue_;
    PlayerManager& player_;
    // Cleared first when the manager goes, so work still queued does nothing.
    std::atomic<bool> alive_{true};
    std::unique_ptr<DispatchQueue> importQueue_;
};
