/*
 * Turns changes in the grid's visible tiles into artwork requests and keeps the answers. update()
 * compares the tiles in sight with the previous set and stamps the new ones; once the settle timer
 * fires, settleDueTiles() asks the delegate for those that are due, and receive() stores the
 * prepared picture and repaints the tiles showing it. Waiting tiles are tracked by index, but
 * requests, misses and pictures by key, so misses and pictures survive a reset().
 */
#include "ui/TileArtworkLifecycle.h"

#include "ui/TileGridView.h"

#include <QPointer>

#include <algorithm>

namespace {

// Cost in KiB at 4 bytes a pixel, the unit of pictureCacheKiB: 400 x 400 gives 625. The product is
// taken in 64 bits, and a tiny picture still costs 1.
int costOf(const QPixmap& pixmap) {
    return std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
}

} // namespace

TileArtworkLifecycle::TileArtworkLifecycle(TileGridView* grid) : QObject(grid), grid_(grid) {
    clock_.start();
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &TileArtworkLifecycle::settleDueTiles);
}

void TileArtworkLifecycle::reset() {
    // With nothing recorded as visible, the next update() treats each tile in sight as new and
    // restarts its settle time.
    visible_.clear();
    pendingSince_.clear();
    inFlight_.clear();
}

void TileArtworkLifecycle::scheduleUpdate() {
    if (updateQueued_) {
        return;
    }
    updateQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update() runs, so a call made during the update queues another one.
            updateQueued_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void TileArtworkLifecycle::update() {
    QHash<int, std::int64_t> now;
    if (TileGridDelegate* delegate = grid_->delegate()) {
        for (int index : grid_->visibleIndices()) {
            now.insert(index, delegate->tileKey(index));
        }
    }
    // Tiles that left, or now show another key: their pending request and late answer go.
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) {
        const auto still = now.constFind(it.key());
        if (still == now.cend() || still.value() != it.value()) {
            pendingSince_.remove(it.key());
            inFlight_.remove(it.value());
        }
    }
    const qint64 stamp = clock_.elapsed();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto was = visible_.constFind(it.key());
        if (was == visible_.cend() || was.value() != it.value()) {
            pendingSince_.insert(it.key(), stamp);
        }
    }
    visible_ = now;
    // A timer already running is left alone: it serves earlier tiles, and settleDueTiles() starts
    // it again for the later ones.
    if (!pendingSince_.isEmpty() && !settleTimer_.isActive()) {
        settleTimer_.start(settleMs);
    }
}

void TileArtworkLifecycle::settleDueTiles() {
    const qint64 now = clock_.elapsed();
    qint64 nextDue = -1;
    QList<int> due;
    for (auto it = pendingSince_.cbegin(); it != pendingSince_.cend(); ++it) {
        const qint64 at = it.value() + settleMs;
        if (at <= now) {
            due.append(it.key());
        } else if (nextDue < 0 || at < nextDue) {
            nextDue = at;
        }
    }
    // Hash order is arbitrary; sorting makes the requests go out in list order.
    std::sort(due.begin(), due.end());
    TileGridDelegate* delegate = grid_->delegate();
    for (int index : due) {
        pendingSince_.remove(index);
        if (!delegate || !visible_.contains(index)) {
            continue;
        }
        const std::int64_t key = visible_.value(index);
        delegate->tileSettled(index);
        if (!missing_.contains(key)) {
            request(index, key);
        }
    }
    // One timer serves all waiting tiles, so it is set for the earliest left: with now at 110 and
    // a tile stamped 40, due at 140, it runs 30 ms.
    if (nextDue >= 0) {
        settleTimer_.start(int(std::max<qint64>(1, nextDue - now)));
    }
}

void TileArtworkLifecycle::request(int index, std::int64_t key) {
    const std::uint64_t generation = ++nextGeneration_;
    // Recorded before the delegate is asked, so an answer given during the call is accepted too.
    inFlight_.insert(key, generation);
    ++requests_;
    // The answer may come after this object is gone; the QPointer is null by then.
    QPointer<TileArtworkLifecycle> self(this);
    grid_->delegate()->requestArtwork(index, [self, key, generation](const std::optional<QImage>& image) {
        if (self) {
            self->receive(key, generation, image);
        }
    });
}

// Accepts only the answer to the latest request for the key: if reload() led to request 8, a late
// answer to request 7 is dropped.
void TileArtworkLifecycle::receive(std::int64_t key, std::uint64_t generation,
                                   const std::optional<QImage>& image) {
    const auto it = inFlight_.constFind(key);
    if (it == inFlight_.cend() || it.value() != generation) {
        return; // the tile left the view, or asked again since
    }
    inFlight_.erase(it);
    if (!image || image->isNull()) {
        missing_.insert(key);
        return;
    }
    bool stored = false;
    for (auto shown = visible_.cbegin(); shown != visible_.cend(); ++shown) {
        if (shown.value() != key) {
            continue;
        }
        const QRect tile = grid_->tileRect(shown.key());
        // Prepared once, at the size of the first tile found with this key; other tiles with the
        // key are only repainted.
        if (!stored) {
            const QSize size = grid_->delegate()->pictureRect(tile).size();
            auto* prepared = new QPixmap(
                grid_->delegate()->preparePicture(*image, size, grid_->viewport()->devicePixelRatioF()));
            pictures_.insert(key, prepared, costOf(*prepared));
            stored = true;
        }
        grid_->viewport()->update(tile);
    }
}

// The cache owns the returned picture, so the pointer must not be kept: a later insertion or
// reload() can delete it.
const QPixmap* TileArtworkLifecycle::picture(std::int64_t key, const QSize& size) {
    QPixmap* picture = pictures_.object(key);
    if (!picture) {
        return nullptr;
    }
    if (picture->deviceIndependentSize().toSize() != size) {
        *picture = grid_->delegate()->preparePicture(picture->toImage(), size,
                                                     grid_->viewport()->devicePixelRatioF());
    }
    return picture;
}

void TileArtworkLifecycle::askAgainAtOnce(int index) {
    // Back-dated by the settle time, so the tile is due as soon as the timer fires: at 5000 it is
    // stamped 4900.
    pendingSince_.insert(index, clock_.elapsed() - settleMs);
    settleTimer_.start(0);
}

void TileArtworkLifecycle::reload(std::int64_t key) {
    pictures_.remove(key);
    missing_.remove(key);
    // Makes the answer to a request still running count as stale.
    inFlight_.remove(key);
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) {
        if (it.value() == key) {
            grid_->viewport()->update(grid_->tileRect(it.key()));
            askAgainAtOnce(it.key());
        }
    }
}

void TileArtworkLifecycle::forgetMissing() {
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) {
        if (missing_.contains(it.value())) {
            askAgainAtOnce(it.key());
        }
    }
    // Cleared after the loop, which reads it; the timer fires only from the event loop, when the
    // keys can be requested again.
    missing_.clear();
}
