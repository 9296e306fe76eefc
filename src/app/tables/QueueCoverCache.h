#pragma once

#include "models/Track.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>

#include <optional>

class ArtworkManager;

// Album covers of the queue table, one per album key, each key asked of the artwork manager once.
// Main thread.
class QueueCoverCache : public QObject {
    Q_OBJECT
public:
    // `artwork` may be null: then every row keeps its placeholder.
    explicit QueueCoverCache(ArtworkManager* artwork, QObject* parent = nullptr);

    // The cover for the track's album key; asks for it the first time a key is seen. Tracks without
    // an album title keep the placeholder and ask for nothing.
    std::optional<QImage> cover(const Track& track);
    int requestCount() const { return static_cast<int>(requested_.size()); }

Q_SIGNALS:
    void coverArrived(const QString& albumKey);

private:
    ArtworkManager* artwork_;
    QHash<QString, QImage> covers_;
    QSet<QString> requested_;
};
