#pragma once

#include "models/ArtistTracksInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <memory>

class DatabaseManager;

// The artist tiles' background track reads for one page: each artist is read once for the page's
// life (renew() starts over after the library changed), at most `maxRunning` reads run at a time on
// the global queue, and answers arrive on the main thread only while this loader and its generation
// still stand. Main thread.
class ArtistTracksLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRunning = 2;

    explicit ArtistTracksLoader(DatabaseManager* database, QObject* parent = nullptr);
    ~ArtistTracksLoader() override;

    // Queues a read unless the artist is loaded, running or queued already.
    void request(std::int64_t artistId);
    // The last completed read, or none before it.
    const ArtistTracksInfo* tracksInfo(std::int64_t artistId) const;
    // Forgets every read; answers still on their way are dropped.
    void renew();

    int queuedCount() const { return int(queue_.size()); }
    int runningCount() const { return running_; }
    // Reads started so far.
    std::int64_t startedCount() const { return started_; }

Q_SIGNALS:
    void loaded(std::int64_t artistId);

private:
    void pump();

    DatabaseManager* database_;
    QHash<std::int64_t, ArtistTracksInfo> loaded_;
    QList<std::int64_t> queue_;
    QSet<std::int64_t> wanted_; // queued or running
    int running_ = 0;
    std::int64_t started_ = 0;
    std::shared_ptr<std::uint64_t> generation_;
};
