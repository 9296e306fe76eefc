/*
 * Answers a paint at once with the cover it holds, or with nothing, and never waits for loading.
 * The first request for a key goes to the artwork manager; the scaled result is stored on the main
 * queue, and coverArrived then lets the view repaint.
 */
#include "app/tables/QueueCoverCache.h"

#include "app/tables/QueueTableModel.h"
#include "metadata/ArtworkManager.h"

#include "shared/DispatchQueue.h"

#include <QPointer>

namespace {
// Cells draw covers at 32 px; keeping them small keeps painting a long queue cheap.
constexpr int storedSide = 64;
} // namespace

QueueCoverCache::QueueCoverCache(ArtworkManager* artwork, QObject* parent) : QObject(parent), artwork_(artwork) {}

std::optional<QImage> QueueCoverCache::cover(const Track& track) {
    const QString key = QueueTableModel::albumKey(track);
    if (const auto found = covers_.constFind(key); found != covers_.constEnd()) {
        return *found;
    }
    if (!artwork_ || !track.albumTitle || track.albumTitle->isEmpty() || requested_.contains(key)) {
        return std::nullopt;
    }
    // The key stays here even if loading fails, so a missing cover isn't asked for again at each
    // repaint.
    requested_.insert(key);
    const std::optional<QString> artist = track.albumArtistName ? track.albumArtistName : track.artistName;
    QPointer<QueueCoverCache> self(this);
    artwork_->loadAlbumArtwork(*track.albumTitle, artist, [self, key](const ArtworkManager::ArtworkResult& result) {
        const QImage* image = std::get_if<QImage>(&result);
        if (!image || image->isNull()) {
            return; // a failure leaves the placeholder
        }
        const QImage small = image->scaled(storedSide, storedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The hop to the main queue keeps covers_, the pointer test and the signal on one thread.
        DispatchQueue::main().async([self, key, small] {
            if (self) {
                self->covers_.insert(key, small);
                emit self->coverArrived(key);
            }
        });
    });
    return std::nullopt;
}
